#!/usr/bin/env python3
"""fennix-list --csv and --check against its own --json, on real files made now.

The corpus: every AVI writer installed (make_corpus.sh), MP4 and Matroska
files from ffmpeg (faststart, 'moov' at the end, fragmented, live WebM),
copies cut short, files no reader takes, and names that CSV must quote or
that are not UTF-8. Python's csv module reads every row; each row's fields
are the JSON's, each name reads back to the bytes on disk, and --check's
findings are those that the JSON's health and codec answers imply.

    report_forms_test.py FENNIX_LIST MAKE_CORPUS
"""
import csv
import io
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

COLUMNS = ["file", "container", "type", "handler", "rate", "scale", "length", "format_code",
           "codec_id", "codec_name", "plays_here", "decoder", "package", "declared_size",
           "actual_size", "cut_short", "has_idx1", "has_odml_index", "avix_count",
           "movie_header_missing", "movie_header_at_end", "fragmented", "unknown_size", "cues",
           "error", "reason"]
MP4_ONLY = ["movie_header_missing", "movie_header_at_end", "fragmented"]
MATROSKA_ONLY = ["unknown_size", "cues"]

failures = []


def fail(message):
    failures.append(message)
    print("FAIL:", message)


def run(args, cwd, env):
    try:
        return subprocess.run(args, cwd=cwd, env=env, capture_output=True, timeout=120)
    except subprocess.TimeoutExpired:
        print("fennix-list did not end in 120 s:", args)
        sys.exit(1)


def ffmpeg(out, *options):
    args = ["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
            "testsrc=size=64x48:rate=25", "-f", "lavfi", "-i",
            "sine=sample_rate=48000:duration=0.2", "-t", "0.2", *options, out]
    try:
        subprocess.run(args, capture_output=True, timeout=60, check=True)
    except (subprocess.TimeoutExpired, subprocess.CalledProcessError) as e:
        print("SKIP: ffmpeg could not write %s: %s" % (out, e))
        sys.exit(77)


def make_corpus(make_corpus_sh, folder):
    avi = os.path.join(folder, "avi")
    try:
        subprocess.run(["sh", make_corpus_sh, avi], capture_output=True, timeout=600)
    except subprocess.TimeoutExpired:
        print("SKIP: make_corpus.sh did not end in 600 s")
        sys.exit(77)
    other = os.path.join(folder, "other")
    os.makedirs(other)
    at = lambda name: os.path.join(other, name)
    ffmpeg(at("faststart.mp4"), "-c:v", "mpeg4", "-c:a", "aac", "-movflags", "faststart")
    ffmpeg(at("moov-last.mp4"), "-c:v", "mpeg4", "-c:a", "aac")
    ffmpeg(at("fragmented.mp4"), "-c:v", "mpeg4", "-c:a", "aac", "-movflags",
           "frag_keyframe+empty_moov")
    ffmpeg(at("flac.mkv"), "-c:v", "ffv1", "-c:a", "flac")
    ffmpeg(at("live.webm"), "-c:v", "libvpx", "-c:a", "libopus", "-live", "1")
    # Cut copies: past their header, so they list and say so; a file no
    # reader takes; an empty file.
    for source, name in (("avi/v-mjpeg.avi", "cut.avi"), ("other/moov-last.mp4", "cut.mp4"),
                         ("other/flac.mkv", "cut.mkv")):
        path = os.path.join(folder, source)
        if os.path.exists(path):
            data = open(path, "rb").read()
            open(at(name), "wb").write(data[:len(data) * 3 // 4])
    open(at("junk.mkv"), "wb").write(b"not a media file\n")
    open(at("empty.avi"), "wb").close()
    # Names CSV must quote, and names that are not UTF-8.
    names = os.path.join(folder, "names")
    os.makedirs(names)
    some = os.path.join(avi, sorted(os.listdir(avi))[0])
    for name in (b'comma, "quoted".avi', b"line\nbreak\r.avi", b"tab\there.avi",
                 b"\xff\xfe latin1 \xe9.avi", "caf\u00e9 \u65e5\u672c.avi".encode(),
                 b"esc\x1b[31m.avi", b"back\\slash.avi"):
        shutil.copy(some, os.path.join(names.encode(), name))
    return folder


def unescape_line_field(text):
    """The bytes of a line's field: \\xHH escapes back to their byte."""
    raw = text.encode("utf-8", "surrogateescape")
    return re.sub(rb"\\x([0-9a-f]{2})", lambda m: bytes([int(m.group(1), 16)]), raw)


def jbool(value):
    return "" if value is None else "true" if value else "false"


def code_text(value):
    """A JSON code string (bytes as U+0000..U+00FF) as lines escape it."""
    return "".join(c if 0x20 <= ord(c) <= 0x7E and c != "\\" else "\\x%02x" % ord(c)
                   for c in value)


def check_csv(out, items, disk_names):
    text = out.decode("utf-8", "surrogateescape")
    rows = list(csv.reader(io.StringIO(text, newline=""), strict=True))
    if rows[0] != COLUMNS:
        fail("CSV header %r" % rows[0])
    rows = rows[1:]
    if not out.endswith(b"\r\n") or b"\r\n" not in out:
        fail("CSV rows do not end in CRLF")
    for i, row in enumerate(rows):
        if len(row) != len(COLUMNS):
            fail("row %d has %d fields: %r" % (i, len(row), row))
    by_file = {}
    for row in rows:
        by_file.setdefault(row[0], []).append(dict(zip(COLUMNS, row)))
    seen_bytes = set()
    for item in items:
        name = item["file"]
        got = by_file.get(name)
        if got is None:
            fail("no CSV row for %r" % name)
            continue
        seen_bytes.add(name.encode("utf-8", "surrogateescape"))
        streams = item["streams"]
        if len(got) != max(1, len(streams)):
            fail("%r: %d rows for %d streams" % (name, len(got), len(streams)))
            continue
        health = item["health"]
        for k, row in enumerate(got):
            want = {c: "" for c in COLUMNS}
            want["file"] = name
            if health is None:
                want["error"] = item["error"]
                want["reason"] = item["reason"] or ""
            else:
                want["container"] = health.get("container", "avi")
                for c in ("declared_size", "actual_size", "avix_count"):
                    want[c] = str(health[c])
                for c in ("cut_short", "has_idx1", "has_odml_index"):
                    want[c] = jbool(health[c])
                for c in MP4_ONLY + MATROSKA_ONLY:
                    if c in health:
                        want[c] = jbool(health[c])
            if streams:
                s = streams[k]
                want["type"], want["handler"] = code_text(s["type"]), code_text(s["handler"])
                want["rate"], want["scale"] = str(s["rate"]), str(s["scale"])
                want["length"] = str(s["length"])
                codec = s["codec"]
                if codec is not None:
                    want["codec_id"] = codec["id"] or ""
                    want["codec_name"] = codec["name"] or ""
                    want["plays_here"] = jbool(codec["plays_here"])
                    want["package"] = codec["package"] or ""
                    want["decoder"] = ("none needed" if not codec["needs_decoder"]
                                       else (codec["decoders"] or [""])[0])
            for c in COLUMNS:
                # The format code is the --long line's, checked by other tests.
                if c != "format_code" and row[c] != want[c]:
                    fail("%r row %d: %s is %r, JSON says %r" % (name, k, c, row[c], want[c]))
    if seen_bytes != disk_names:
        fail("CSV names %r are not the files on disk %r" % (
            sorted(seen_bytes ^ disk_names)[:5], len(disk_names)))


def expected_findings(item):
    health = item["health"]
    if health is None:
        return ["refused"]
    out = []
    container = health.get("container", "avi")
    if health["cut_short"]:
        out.append("cut-short")
    if health.get("movie_header_missing"):
        out.append("no-movie-header")
    if not item["streams"]:
        out.append("no-streams")
    if container == "avi" and not health["has_idx1"] and not health["has_odml_index"]:
        out.append("no-index")
    if container == "matroska" and health.get("cues") is False:
        out.append("no-cues")
    if health.get("movie_header_at_end"):
        out.append("moov-at-end")
    if health.get("fragmented"):
        out.append("fragmented")
    # Each names its stream by number and cells, as a line shows them.
    out += ["not-playable-here stream %d (%s %s)" % (k + 1, code_text(s["type"]),
                                                    code_text(s["handler"]))
            for k, s in enumerate(item["streams"])
            if s["codec"] is not None and s["codec"]["plays_here"] is False]
    return out


def check_findings(out, items):
    got = {}
    for line in out.decode("utf-8", "surrogateescape").split("\n")[:-1]:
        fields = line.split("\t")
        if len(fields) != 3 or not fields[2]:
            fail("--check line %r" % line)
            continue
        code = fields[1]
        if code == "not-playable-here":
            code += " " + fields[2].split(":")[0]
        got.setdefault(unescape_line_field(fields[0]), []).append(code)
    want = {}
    for item in items:
        findings = expected_findings(item)
        if findings:
            want[item["file"].encode("utf-8", "surrogateescape")] = findings
    for name in sorted(set(got) | set(want)):
        if got.get(name) != want.get(name):
            fail("--check on %r: %r, the JSON says %r" % (name, got.get(name), want.get(name)))
    return want


def main():
    lister, make_corpus_sh = os.path.abspath(sys.argv[1]), sys.argv[2]
    if shutil.which("ffmpeg") is None:
        print("SKIP: ffmpeg is not installed")
        return 77
    work = tempfile.mkdtemp(prefix="fennix-report-forms-")
    try:
        env = dict(os.environ, XDG_CACHE_HOME=os.path.join(work, "cache"))
        corpus = make_corpus(make_corpus_sh, os.path.join(work, "corpus"))
        disk = set()
        for top, _, files in os.walk(corpus.encode()):
            rel = os.path.relpath(top, corpus.encode())
            for f in files:
                disk.add(os.path.normpath(os.path.join(rel, f)) if rel != b"." else f)
        js = run([lister, "--json", "--long", "-r", "--all", "."], corpus, env)
        items = json.loads(js.stdout.decode("utf-8"))
        disk = {b"./" + name for name in disk}

        csv_run = run([lister, "--csv", "-r", "--all", "."], corpus, env)
        if csv_run.returncode != 1:  # the refused files
            fail("--csv exit status %d" % csv_run.returncode)
        check_csv(csv_run.stdout, items, disk)
        kinds = {(item["health"] or {}).get("container", "avi") for item in items}
        if not {"mp4", "matroska"} <= kinds:
            fail("the corpus lacks MP4 or Matroska files: %r" % kinds)

        check = run([lister, "--check", "-r", "--all", "."], corpus, env)
        if check.returncode != 1:
            fail("--check exit status %d on files with findings" % check.returncode)
        want = check_findings(check.stdout, items)
        for code in ("refused", "cut-short", "moov-at-end", "fragmented", "no-index"):
            if not any(code in f for f in want.values()):
                fail("no file of the corpus has the finding %s" % code)

        # The census counts files with findings and each code.
        summary = run([lister, "--check", "--summary-only", "-r", "--all", "."], corpus, env)
        counts = {}
        for findings in want.values():
            for code in findings:
                code = code.split(" ")[0]
                counts[code] = counts.get(code, 0) + 1
        order = ["refused", "cut-short", "no-movie-header", "no-streams", "no-index", "no-cues",
                 "moov-at-end", "fragmented", "not-playable-here", "not-playable-there"]
        line = "Findings: %d files" % len(want) + "".join(
            ", %d %s" % (counts[c], c) for c in order if c in counts)
        lines = summary.stdout.decode("utf-8", "surrogateescape").split("\n")
        if line not in lines or any(l.startswith("./") for l in lines):
            fail("--check --summary-only printed %r, not %r" % (lines[:4], line))

        # Findings alone, with every file read, make the status 1.
        flagged = [item["file"] for item in items
                   if item["health"] is not None and expected_findings(item)]
        alone = run([lister, "--check", flagged[0]], corpus, env)
        if alone.returncode != 1 or not alone.stdout:
            fail("--check on %r: status %d, %r" % (flagged[0], alone.returncode, alone.stdout))
        # A file with no finding prints nothing and exits 0.
        healthy = [item["file"] for item in items if not expected_findings(item)]
        if not healthy:
            fail("no file of the corpus is healthy")
        else:
            quiet = run([lister, "--check", healthy[0]], corpus, env)
            if quiet.returncode != 0 or quiet.stdout:
                fail("--check on a healthy file: status %d, %r" % (quiet.returncode,
                                                                   quiet.stdout))
        for args in (["--csv", "--json"], ["--check", "--csv"], ["--csv", "--summary"]):
            usage = run([lister, *args, "."], corpus, env)
            if usage.returncode != 2:
                fail("%s: exit status %d, not 2" % (" ".join(args), usage.returncode))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("%d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

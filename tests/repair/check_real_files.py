"""fennix-repair on AVI files that ffmpeg, GStreamer's avimux and (where
installed) mencoder write at test time, cut at chosen points or stripped of
their index: each copy must open in ffprobe with the frames up to the cut,
decode through GStreamer without an error, and seek. Then the program's
promises about its files: the original and an existing copy are never
written, and a full disk or a kill leaves no copy; names are shown escaped
and read back exactly from JSON; the copy keeps the original's mode.
--matroska and --mp4: the same checks on Matroska, WebM, MP4 and MOV files of
ffmpeg, mkvmerge and GStreamer, cut or stripped of their Cues, and the copy's
health as Fennix reads it (fennix-list beside the program's build folder).
--reference: recordings that never wrote their movie header, rebuilt with a
complete file of the same settings.

    check_real_files.py FENNIX_REPAIR [--large | --matroska | --mp4 | --reference]
"""
import json
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import checks  # noqa: E402

import gi  # noqa: E402

gi.require_version("Gst", "1.0")
from gi.repository import Gst  # noqa: E402

REPAIR = os.path.abspath(sys.argv[1])
LARGE = "--large" in sys.argv[2:]
PART = next((a[2:] for a in sys.argv[2:] if a in ("--matroska", "--mp4", "--reference")),
            None)
Gst.init(None)


def run(args, timeout=120, **kw):
    """Runs a program with a time limit; one that overruns it raises
    subprocess.TimeoutExpired."""
    return subprocess.run(args, capture_output=True, text=True, timeout=timeout, **kw)


def ffmpeg(path, *args):
    run(["ffmpeg", "-nostdin", "-v", "error", "-y", *args, path], check=True)


def avimux(path, video, audio="audiotestsrc num-buffers=100 ! audio/x-raw,rate=44100,channels=1"):
    pipeline = f"{video} ! avimux name=m ! filesink location={path} {audio} ! m."
    run(["gst-launch-1.0", "-q", *pipeline.split()], check=True)


def chunks(path):
    """The top-level chunks and the movie chunks of each RIFF part, as
    (id, offset, size); reads the headers only."""
    top, movie = [], []
    size = os.path.getsize(path)
    with open(path, "rb") as f:
        def walk(at, end, out, into):
            while at + 8 <= min(end, size):
                f.seek(at)
                head = f.read(12)
                cid, n = head[:4], struct.unpack("<I", head[4:8])[0]
                out.append((cid, at, n, head[8:12]))
                if cid in (b"RIFF", b"LIST") and head[8:12] in into:
                    walk(at + 12, at + 8 + n, out if head[8:12] != b"movi" else movie, into)
                at += 8 + n + (n & 1)
        walk(0, size, top, (b"AVI ", b"AVIX", b"movi"))
        return top, movie


def video_frames_before(path, cut):
    """The video chunks that lie whole before byte `cut`."""
    _, movie = chunks(path)
    return sum(1 for cid, at, n, _ in movie
               if cid[2:] in (b"dc", b"db") and at + 8 + n <= cut)


def video_keys(path):
    """The key flags of the video entries of the file's 'idx1': "K--K..."."""
    top, _ = chunks(path)
    keys = ""
    with open(path, "rb") as f:
        for cid, at, n, _ in top:
            if cid != b"idx1":
                continue
            f.seek(at + 8)
            data = f.read(n)
            for i in range(0, len(data) - 15, 16):
                ckid, flags = data[i:i + 4], struct.unpack("<I", data[i + 4:i + 8])[0]
                if ckid[2:] in (b"dc", b"db"):
                    keys += "K" if flags & 0x10 else "-"
    return keys


def ffprobe_frames(path):
    out = run(["ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
               "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", path])
    return int(out.stdout.strip() or -1), out.stderr


def play_to_end(description, seconds):
    """Plays the pipeline `description` to its end: the error, or None."""
    p = Gst.parse_launch(description)
    p.set_state(Gst.State.PLAYING)
    msg = p.get_bus().timed_pop_filtered(seconds * Gst.SECOND,
                                         Gst.MessageType.EOS | Gst.MessageType.ERROR)
    p.set_state(Gst.State.NULL)
    if msg is None:
        return f"no end of stream within {seconds} s"
    if msg.type == Gst.MessageType.ERROR:
        err, debug = msg.parse_error()
        return f"{err.message} ({debug})"
    return None


def seek_to_key_frame(description, target=None):
    """Pauses the pipeline `description` (its appsink named "s"), seeks to the
    key frame before `target` seconds (default: the middle): (target, time of
    the first frame decoded after it, or None), in seconds."""
    p = Gst.parse_launch(description)
    sink = p.get_by_name("s")
    p.set_state(Gst.State.PAUSED)
    p.get_state(30 * Gst.SECOND)
    ok, duration = p.query_duration(Gst.Format.TIME)
    at = duration // 2 if target is None else int(target * Gst.SECOND)
    p.seek_simple(Gst.Format.TIME, Gst.SeekFlags.FLUSH | Gst.SeekFlags.KEY_UNIT
                  | Gst.SeekFlags.SNAP_BEFORE, at)
    p.get_state(30 * Gst.SECOND)
    sample = sink.emit("try-pull-preroll", 10 * Gst.SECOND)
    p.set_state(Gst.State.NULL)
    pts = sample.get_buffer().pts / Gst.SECOND if ok and sample is not None else None
    return at / Gst.SECOND, pts


def gst_decodes(path):
    """Plays every stream to its end through avidemux ! decodebin; the error, or None."""
    return play_to_end(f'filesrc location="{path}" ! avidemux name=d '
                       "d.video_0 ! queue ! decodebin ! fakesink sync=false "
                       "d.audio_0 ! queue ! decodebin ! fakesink sync=false", 120)


def gst_seek(path):
    """Seeks to the middle (to the key frame before it) and returns
    (middle, timestamp of the first frame after the seek), in seconds."""
    return seek_to_key_frame(f'filesrc location="{path}" ! avidemux name=d '
                             "d.video_0 ! queue ! decodebin ! appsink name=s sync=false "
                             "d.audio_0 ! queue ! fakesink sync=false")


def repair(path, *args):
    r = run([REPAIR, path, "--json", *args])
    try:
        return r.returncode, json.loads(r.stdout), r.stderr
    except ValueError:
        return r.returncode, None, r.stdout + r.stderr


def written_copy(label, damaged, *args):
    """The report of a repair that wrote its copy beside `damaged` under the usual name, and the
    copy's path; (None, None), the failure said, where it wrote none."""
    code, report, err = repair(damaged, *args)
    if code != 0 or report is None or report["outcome"] != "written":
        checks.fail(f"{label}: exit {code}: {err} {report}")
        return None, None
    copy = report["output"]
    stem, ext = os.path.splitext(damaged)
    checks.expect(f"{label}: the copy's name", copy, stem + ".repaired" + ext)
    return report, copy


def cut_copy(src, dst, size):
    with open(src, "rb") as f, open(dst, "wb") as g:
        remaining = size
        while remaining > 0:
            block = f.read(min(remaining, 8 << 20))
            if not block:
                break
            g.write(block)
            remaining -= len(block)


def variants(path, work):
    """The damaged copies of `path`: (name, file, bytes of it that hold whole frames)."""
    top, movie = chunks(path)
    size = os.path.getsize(path)
    idx1 = [at for cid, at, n, _ in top if cid == b"idx1"]
    out = []

    def make(name, size_, edit=None):
        dst = os.path.join(work, f"{os.path.basename(path)[:-4]}-{name}.avi")
        cut_copy(path, dst, size_)
        if edit:
            with open(dst, "r+b") as f:
                edit(f)
        out.append((name, dst, size_))

    frames = [(at, n) for cid, at, n, _ in movie if cid[2:] in (b"dc", b"db")]
    mid_at, mid_n = frames[len(frames) * 3 // 5]
    make("inside-a-frame", mid_at + 8 + mid_n // 2)
    make("between-chunks", frames[len(frames) // 2][1] and frames[len(frames) // 2][0])
    if idx1:
        make("before-idx1", idx1[0])
        make("inside-idx1", idx1[0] + 8 + 16 * 7 + 5)

        def strip(f):  # the RIFF ends where the index began: whole, but unindexed
            f.seek(4)
            f.write(struct.pack("<I", idx1[0] - 8))
        make("index-removed", idx1[0], strip)

        def garble(f):
            f.seek(idx1[0] + 8)
            f.write(bytes(range(256)) * 4)
        make("index-garbled", size, garble)
    return out


def check_copy(label, src, cut, rule_expected=None, writer_keys=None):
    code, report, err = repair(src)
    if code != 0 or report is None:
        checks.fail(f"{label}: exit {code}: {err} {report}")
        return
    copy = report["output"]
    checks.expect(f"{label}: the copy's name", copy, src[:-4] + ".repaired.avi")
    want = video_frames_before(src, cut)
    checks.expect(f"{label}: video frames kept", report["streams"][0]["chunks"], want)
    got, probe_err = ffprobe_frames(copy)
    checks.expect(f"{label}: ffprobe's frames", got, want)
    if probe_err.strip():
        checks.fail(f"{label}: ffprobe: {probe_err.strip()}")
    if writer_keys is not None:
        # The writer's own flags, whether the old index gave them or the codec's test.
        checks.expect(f"{label}: key frames", video_keys(copy), writer_keys[:want])
    if rule_expected:
        checks.expect(f"{label}: key frame test", report["streams"][0]["key_frame_test"],
                      rule_expected)
    if label.split(":")[0] in GST_DECODABLE:
        error = gst_decodes(copy)
        if error:
            checks.fail(f"{label}: GStreamer: {error}")
        middle, pts = gst_seek(copy)
        gop = GST_DECODABLE[label.split(":")[0]]
        if pts is None or not (middle - gop - 0.05 <= pts <= middle + 0.05):
            checks.fail(f"{label}: a seek to {middle:.2f} s gave a frame at {pts}")
    os.unlink(copy)


# Writers whose files GStreamer decodes here, with their longest distance
# between key frames in seconds. (H.264 in AVI needs a parser GStreamer's
# good plugins lack; ffprobe checks those files.)
GST_DECODABLE = {"ffmpeg-mpeg4": 0.5, "ffmpeg-mjpeg": 0.04, "avimux-mjpeg": 0.04,
                 "avimux-mpeg4": 1.0, "mencoder": 10.0, "ffmpeg-raw-odml": 0.04,
                 "avimux-raw-odml": 0.04}


def writers(work):
    v = ["-f", "lavfi", "-i", "testsrc=size=160x120:rate=25", "-f", "lavfi",
         "-i", "sine=sample_rate=22050", "-t", "4"]
    files = {}

    def add(name, make, rule):
        path = os.path.join(work, name + ".avi")
        try:
            make(path)
        except (subprocess.TimeoutExpired, subprocess.CalledProcessError) as e:
            if name.startswith("ffmpeg"):
                raise
            # An optional writer that misbehaves here: its files are left out.
            print(f"skipped {name}: {e}", file=sys.stderr)
            return
        files[name] = (path, rule)

    add("ffmpeg-h264", lambda p: ffmpeg(p, *v, "-c:v", "libx264", "-g", "25", "-c:a", "pcm_s16le"),
        "h264")
    add("ffmpeg-mpeg4", lambda p: ffmpeg(p, *v, "-c:v", "mpeg4", "-g", "12", "-c:a",
                                         "pcm_s16le"), "mpeg4")
    add("ffmpeg-mjpeg", lambda p: ffmpeg(p, *v, "-c:v", "mjpeg", "-c:a", "pcm_s16le"), "every")
    video = "videotestsrc num-buffers=100 ! video/x-raw,width=160,height=120,framerate=25/1"
    add("avimux-mjpeg", lambda p: avimux(p, video + " ! jpegenc"), "every")
    add("avimux-mpeg4", lambda p: avimux(p, video + " ! avenc_mpeg4 gop-size=25"), "mpeg4")
    if shutil.which("mencoder"):
        add("mencoder", lambda p: run(["mencoder", "-really-quiet", "tv://", "-tv",
                                       "driver=dummy:width=160:height=120", "-frames", "100",
                                       "-ovc", "lavc", "-lavcopts", "vcodec=mpeg4", "-nosound",
                                       "-o", p], check=True, timeout=30), "mpeg4")
    return files


def check_writers(work):
    for name, (path, rule) in writers(work).items():
        code, report, err = repair(path)
        checks.expect(f"{name}: a whole file", (code, report and report["outcome"]),
                      (0, "not_needed"))
        checks.expect(f"{name}: no copy of a whole file",
                      os.path.exists(path[:-4] + ".repaired.avi"), False)
        keys = video_keys(path)
        for variant, damaged, cut in variants(path, work):
            check_copy(f"{name}: {variant}", damaged, cut, rule, keys)
            os.unlink(damaged)


def check_large(work):
    """OpenDML files past 1 GiB cut inside their 'AVIX' part."""
    big = os.path.join(work, "ffmpeg-raw-odml.avi")
    ffmpeg(big, "-f", "lavfi", "-i", "testsrc=size=640x480:rate=25", "-f", "lavfi", "-i", "sine",
           "-t", "50", "-c:v", "rawvideo", "-pix_fmt", "bgr24", "-c:a", "pcm_s16le")
    mux = os.path.join(work, "avimux-raw-odml.avi")
    avimux(mux, "videotestsrc num-buffers=1300 ! video/x-raw,format=BGR,width=640,height=480,"
           "framerate=25/1", "audiotestsrc num-buffers=2300 ! audio/x-raw,rate=44100,channels=1")
    for path in (big, mux):
        name = os.path.basename(path)[:-4]
        top, movie = chunks(path)
        avix = [at for cid, at, n, t in top if cid == b"RIFF" and t == b"AVIX"]
        if not avix:
            checks.fail(f"{name}: no AVIX part: not an OpenDML file")
            continue
        code, report, err = repair(path)
        checks.expect(f"{name}: a whole OpenDML file", (code, report and report["outcome"]),
                      (0, "not_needed"))
        cut = avix[0] + (os.path.getsize(path) - avix[0]) // 2 + 1001
        damaged = path[:-4] + "-cut.avi"
        cut_copy(path, damaged, cut)
        if name == "ffmpeg-raw-odml":
            check_kill(damaged, work)
        code, report, err = repair(damaged)
        if report and report.get("output"):
            checks.expect(f"{name}: OpenDML indexes", (report["odml"], report["parts"]),
                          (True, 2))
            os.unlink(report["output"])
        check_copy(f"{name}: cut inside AVIX", damaged, cut)
        os.unlink(damaged)
        os.unlink(path)


def check_kill(damaged, work):
    """A repair killed midway leaves neither the copy nor a temporary file."""
    before = set(os.listdir(work))
    copy = damaged[:-4] + ".repaired.avi"
    for sig in (signal.SIGKILL, signal.SIGTERM, signal.SIGINT):
        p = subprocess.Popen([REPAIR, damaged], stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
        time.sleep(0.3)
        p.send_signal(sig)
        p.wait()
        checks.expect(f"killed by {sig.name}: the copy", os.path.exists(copy), False)
        checks.expect(f"killed by {sig.name}: the folder", set(os.listdir(work)), before)


def check_program(work):
    src = os.path.join(work, "clip.avi")
    ffmpeg(src, "-f", "lavfi", "-i", "testsrc=size=160x120:rate=25", "-t", "2", "-c:v", "mpeg4")
    whole = open(src, "rb").read()
    cut = os.path.join(work, "cut.avi")
    cut_copy(src, cut, len(whole) * 2 // 3)
    original = open(cut, "rb").read()
    copy = os.path.join(work, "cut.repaired.avi")

    r = run([REPAIR, cut])
    checks.expect("default run: status", r.returncode, 0)
    lines = r.stdout.splitlines()
    checks.expect("default run: lines", len(lines), 3)
    checks.expect("default run: first line", lines[0] if lines else "", f"{cut}: it is cut short")
    checks.expect("default run: last line", lines[-1] if lines else "", f"wrote {copy}")
    if len(lines) > 1 and not (lines[1].startswith("kept ") and "of 50 video frames" in lines[1]
                               and lines[1].endswith("; wrote a new index")):
        checks.fail(f"default run: summary line {lines[1]!r}")
    first = open(copy, "rb").read()

    # An existing copy is kept without -f, replaced with it.
    with open(copy, "wb") as f:
        f.write(b"mine")
    r = run([REPAIR, cut])
    checks.expect("existing copy: status", r.returncode, 1)
    checks.expect("existing copy: message", r.stderr,
                  f"fennix-repair: cannot repair {cut}: {copy} exists already; -f replaces it\n")
    checks.expect("existing copy: kept", open(copy, "rb").read(), b"mine")
    r = run([REPAIR, "-f", cut])
    checks.expect("-f: status", r.returncode, 0)
    checks.expect("-f: replaced", open(copy, "rb").read() == first, True)

    # The original is never the copy, whatever the options say.
    for args in (["-o", cut], ["-f", "-o", cut], ["-f", "-o", os.path.join(work, ".", "cut.avi")]):
        r = run([REPAIR, cut, *args])
        checks.expect(f"{args}: status", r.returncode, 1)
    checks.expect("the original after all runs", open(cut, "rb").read(), original)

    other = os.path.join(work, "sub")
    os.mkdir(other)
    r = run([REPAIR, cut, "-o", os.path.join(other, "x.avi")])
    checks.expect("-o: status", (r.returncode, os.path.exists(os.path.join(other, "x.avi"))),
                  (0, True))

    r = run([REPAIR, src])
    checks.expect("whole: run", (r.returncode, r.stdout),
                  (0, f"{src} needs no repair: it is whole and indexed\n"))
    checks.expect("whole: no copy", os.path.exists(os.path.join(work, "clip.repaired.avi")), False)

    text = os.path.join(work, "text.avi")
    with open(text, "w") as f:
        f.write("not a video\n" * 10)
    r = run([REPAIR, text])
    checks.expect("not a media file", (r.returncode, r.stderr),
                  (1, f"fennix-repair: {text} is not a media file that fennix-repair knows: "
                      "it mends AVI, Matroska and MP4 files\n"))
    header_cut = os.path.join(work, "header.avi")
    cut_copy(src, header_cut, 300)
    r = run([REPAIR, header_cut])
    checks.expect("header cut: status", r.returncode, 1)
    if "its header is cut short" not in r.stderr:
        checks.fail(f"header cut: message {r.stderr!r}")

    for args in ([], [cut, cut], ["-x", cut], [cut, "-o"]):
        r = run([REPAIR, *args])
        checks.expect(f"usage {args}", (r.returncode, r.stderr),
                      (2, "usage: fennix-repair FILE [-o OUT] [-f] [--json] [--faststart] "
                          "[--reference GOOD]\n"))

    # A full disk: a file-size limit below the copy's size.
    os.unlink(copy)
    before = set(os.listdir(work))
    r = run(["prlimit", f"--fsize={len(original) // 2}", REPAIR, cut])
    checks.expect("full disk: status", r.returncode, 1)
    if "File too large" not in r.stderr:
        checks.fail(f"full disk: message {r.stderr!r}")
    checks.expect("full disk: the folder", set(os.listdir(work)), before)


def check_names(work):
    """Names as fennix-list shows them: escaped on a terminal, exact in JSON."""
    src = os.path.join(work, "clip.avi")
    ffmpeg(src, "-f", "lavfi", "-i", "testsrc=size=160x120:rate=25", "-t", "1", "-c:v", "mpeg4")
    size = os.path.getsize(src)
    shown = "\\x1b]2;title\\x07\\x1b[31m"
    for raw, escaped in ((b"\x1b]2;title\x07\x1b[31m", shown), (b"a\\b", "a\\x5cb"),
                         (b"\xc2\x9b2J", "\\xc2\\x9b2J")):
        cut = os.path.join(os.fsencode(work), raw + b".avi")
        cut_copy(src, cut, size * 2 // 3)
        r = subprocess.run([os.fsencode(REPAIR), cut], capture_output=True, timeout=120)
        out = r.stdout.decode("utf-8", "surrogateescape")
        want = os.path.join(work, escaped)
        checks.expect(f"escaped {raw!r}: lines", (r.returncode, out.splitlines()[::2]),
                      (0, [f"{want}.avi: it is cut short", f"wrote {want}.repaired.avi"]))
        r = subprocess.run([os.fsencode(REPAIR), cut], capture_output=True, timeout=120)
        checks.expect(f"escaped {raw!r}: message", r.stderr.decode("utf-8", "surrogateescape"),
                      f"fennix-repair: cannot repair {want}.avi: {want}.repaired.avi exists "
                      "already; -f replaces it\n")
        os.unlink(cut)
        os.unlink(cut[:-4] + b".repaired.avi")
    # Bytes that are not UTF-8 come back exactly through JSON's lone surrogates.
    for raw in (b"\xe0\x80\x80", b"\xff", b"caf\xc3\xa9\xed\xa0\x80"):
        cut = os.path.join(os.fsencode(work), raw + b".avi")
        cut_copy(src, cut, size * 2 // 3)
        r = subprocess.run([os.fsencode(REPAIR), "--json", cut], capture_output=True, timeout=120)
        try:
            report = json.loads(r.stdout.decode("utf-8"))
            names = (os.fsencode(report["file"]), os.fsencode(report["output"]))
        except (ValueError, UnicodeError) as e:
            checks.fail(f"json {raw!r}: {e}: {r.stdout!r}")
            names = None
        checks.expect(f"json {raw!r}: names", names, (cut, cut[:-4] + b".repaired.avi"))
        os.unlink(cut)
        if os.path.exists(cut[:-4] + b".repaired.avi"):
            os.unlink(cut[:-4] + b".repaired.avi")


def check_copy_file(work):
    """The copy's mode is the original's whatever the umask; stale temporaries
    of killed runs (by their name, in the copy's folder) are cleared, others kept."""
    src = os.path.join(work, "clip.avi")
    ffmpeg(src, "-f", "lavfi", "-i", "testsrc=size=160x120:rate=25", "-t", "1", "-c:v", "mpeg4")
    cut = os.path.join(work, "cut.avi")
    cut_copy(src, cut, os.path.getsize(src) * 2 // 3)
    copy = os.path.join(work, "cut.repaired.avi")
    for mode, umask in ((0o600, 0o022), (0o644, 0o077), (0o640, 0o000), (0o444, 0o022)):
        os.chmod(cut, mode)
        old = os.umask(umask)
        try:
            for args in ([], ["-f"]):
                r = run([REPAIR, *args, cut])
                checks.expect(f"mode {mode:o} umask {umask:o} {args}: status", r.returncode, 0)
                checks.expect(f"mode {mode:o} umask {umask:o} {args}: the copy's mode",
                              oct(os.stat(copy).st_mode & 0o7777), oct(mode))
        finally:
            os.umask(old)
        os.unlink(copy)
    os.chmod(cut, 0o644)

    # A run that has this very process id finds the temporary name of a
    # killed run before it: -f still replaces.
    open(copy, "wb").close()
    r = run(["sh", "-c", 'touch "$1/.cut.repaired.avi.repair-$$"; exec "$2" -f "$1/cut.avi"',
             "sh", work, REPAIR])
    checks.expect("-f beside a temporary of the same process id", (r.returncode, r.stderr),
                  (0, ""))
    checks.expect("-f: the copy", os.path.getsize(copy) > 0, True)

    # Killed runs (their process gone) leave temporaries; the next run clears them.
    dead = subprocess.Popen(["true"])
    dead.wait()
    stale = [f".cut.repaired.avi.repair-{dead.pid}", f".cut.repaired.avi.repair-{dead.pid}-3"]
    kept = [f".cut.repaired.avi.repair-{os.getpid()}", ".cut.repaired.avi.repair-x1",
            f".other.avi.repair-{dead.pid}", "cut.repaired.avi.repair-1"]
    for name in stale + kept:
        with open(os.path.join(work, name), "wb") as f:
            f.write(b"a full copy")
    os.unlink(copy)
    r = run([REPAIR, cut])
    checks.expect("after a kill: status", r.returncode, 0)
    left = sorted(n for n in os.listdir(work) if ".repair-" in n)
    checks.expect("after a kill: temporaries left", left, sorted(kept))
    for name in kept:
        os.unlink(os.path.join(work, name))
    os.unlink(copy)


def check_not_mended(work):
    """Files of containers it does not mend are named for what they are."""
    src = os.path.join(work, "clip.avi")
    ffmpeg(src, "-f", "lavfi", "-i", "testsrc=size=160x120:rate=25", "-t", "1", "-c:v", "mpeg4")
    made = {}
    for name, fmt in (("clip.ts", "mpegts"), ("clip.mpg", "mpeg"), ("clip.ogv", "ogg"),
                      ("clip.flv", "flv"), ("clip.wmv", "asf")):
        path = os.path.join(work, name)
        try:
            ffmpeg(path, "-i", src, "-f", fmt, *(["-c:v", "libtheora"] if fmt == "ogg" else []))
            made[name] = path
        except (subprocess.CalledProcessError, subprocess.TimeoutExpired) as e:
            print(f"skipped {name}: ffmpeg cannot write it: {e}", file=sys.stderr)
    what = {"clip.ts": "an MPEG-TS file", "clip.mpg": "an MPEG program stream file",
            "clip.ogv": "an Ogg file", "clip.flv": "a Flash Video file",
            "clip.wmv": "an ASF (Windows Media) file"}
    for name, path in made.items():
        r = run([REPAIR, path])
        checks.expect(f"{name}: named", (r.returncode, r.stderr),
                      (1, f"fennix-repair: {path} is {what[name]}: fennix-repair mends AVI, "
                          "Matroska and MP4 files\n"))


# --- Matroska -------------------------------------------------------------

def ebml_vint(data, at, marker=False):
    """(value, length) of the variable-length integer at `at`; an ID keeps its marker."""
    first = data[at]
    n = 1
    while n <= 8 and not first & (0x80 >> (n - 1)):
        n += 1
    value = first if marker else first & ((0x80 >> (n - 1)) - 1)
    for b in data[at + 1:at + n]:
        value = value << 8 | b
    unknown = not marker and value == (1 << (7 * n)) - 1
    return (None if unknown else value), n


def ebml_elements(data, at, end):
    """(id, header offset, data offset, data size or None) of the elements in [at, end)."""
    while at < end and at + 2 <= len(data):
        eid, n = ebml_vint(data, at, marker=True)
        size, m = ebml_vint(data, at + n)
        yield eid, at, at + n + m, size
        if size is None:
            return
        at += n + m + size


CLUSTER, SEGMENT, CUES, SIMPLE, GROUP, BLOCK, REFERENCE = (
    0x1F43B675, 0x18538067, 0x1C53BB6B, 0xA3, 0xA0, 0xA1, 0xFB)


def laced_frames(data, at, n):
    """The frames of the block whose track number (`n` bytes) starts at `at`."""
    return data[at + n + 3] + 1 if data[at + n + 2] & 0x06 else 1


def mkv_blocks(path):
    """Every block of the file, in order: (track, key, end offset, header offset, frames)."""
    data = open(path, "rb").read()
    out = []
    for eid, at, body, size in ebml_elements(data, 0, len(data)):
        if eid != SEGMENT:
            continue
        top = list(ebml_elements(data, body, len(data) if size is None else body + size))
        for cid, cat, cbody, csize in top:
            if cid != CLUSTER:
                continue
            cend = len(data) if csize is None else cbody + csize
            for bid, bat, bbody, bsize in ebml_elements(data, cbody, cend):
                if bsize is None or bid in (CLUSTER, CUES):
                    break
                if bid == SIMPLE:
                    track, n = ebml_vint(data, bbody)
                    out.append((track, bool(data[bbody + n + 2] & 0x80), bbody + bsize, bat,
                                laced_frames(data, bbody, n)))
                elif bid == GROUP:
                    key, track, frames = True, None, 1
                    for gid, _, gbody, gsize in ebml_elements(data, bbody, bbody + bsize):
                        if gid == BLOCK:
                            track, n = ebml_vint(data, gbody)
                            frames = laced_frames(data, gbody, n)
                        key = key and gid != REFERENCE
                    out.append((track, key, bbody + bsize, bat, frames))
        return out
    return out


def strip_cues(path):
    """Turns the Cues into a Void of the same length, as if they had never been written."""
    data = bytearray(open(path, "rb").read())
    for eid, at, body, size in ebml_elements(data, 0, len(data)):
        if eid == SEGMENT:
            for cid, cat, cbody, csize in ebml_elements(data, body, len(data)):
                if cid == CUES:
                    total = cbody - cat + csize  # a Void with an 8-byte size over all of it
                    data[cat:cat + 9] = bytes([0xEC, 0x01]) + (total - 9).to_bytes(7, "big")
                    open(path, "wb").write(data)
                    return True
    return False


def ffprobe_packets(path):
    """Per stream index, the key flags of its packets in order: "K__K..."; and ffprobe's errors."""
    r = run(["ffprobe", "-v", "error", "-show_entries", "packet=stream_index,flags",
             "-of", "csv=p=0", path])
    keys = {}
    for line in r.stdout.splitlines():
        if "," not in line:
            continue  # a packet's side data
        index, flags = line.split(",")[:2]
        keys.setdefault(int(index), "")
        keys[int(index)] += "K" if "K" in flags else "_"
    return keys, r.stderr.strip()


def gst_plays(path, video, audio):
    """Plays the file's first video and audio tracks to the end through matroskademux and
    decodebin; then, with video, seeks to the middle. (error or None, middle, frame time)."""
    branches = []
    if video:
        branches.append("m.video_0 ! queue ! decodebin ! fakesink sync=false")
    if audio:
        branches.append("m.audio_0 ! queue ! decodebin ! fakesink sync=false")
    error = play_to_end(f'filesrc location="{path}" ! matroskademux name=m ' + " ".join(branches),
                        60)
    if error:
        return error, None, None
    if not video:
        return None, None, None
    middle, pts = seek_to_key_frame(f'filesrc location="{path}" ! matroskademux name=m '
                                    "m.video_0 ! queue ! decodebin ! appsink name=s sync=false"
                                    + (" m.audio_0 ! queue ! fakesink sync=false" if audio else ""))
    return None, middle, pts


def fennix_health(path):
    lister = os.path.join(os.path.dirname(REPAIR), "..", "lister", "fennix-list")
    r = run([lister, "--json", path])
    try:
        return json.loads(r.stdout)[0]["health"]
    except (ValueError, IndexError, KeyError):
        return {"error": r.stdout + r.stderr}


def check_mkv_copy(label, damaged, blocks_before, gop, video=True, audio=True, why=None):
    """The copy of `damaged` holds the blocks listed, plays, seeks to key frames and is whole."""
    report, copy = written_copy(label, damaged)
    if copy is None:
        return
    if why:
        checks.expect(f"{label}: why", report["message"], why)
    tracks = sorted({t for t, *_ in blocks_before})
    want = {i: "".join(("K" if k else "_") * frames for t, k, _, _, frames in blocks_before
                       if t == track)
            for i, track in enumerate(tracks)}
    got, probe_err = ffprobe_packets(copy)
    checks.expect(f"{label}: ffprobe's packets and key flags", got, want)
    if probe_err:
        checks.fail(f"{label}: ffprobe: {probe_err}")
    health = fennix_health(copy)
    checks.expect(f"{label}: Fennix's health of the copy",
                  (health.get("cut_short"), health.get("cues"), health.get("unknown_size")),
                  (False, True, False))
    error, middle, pts = gst_plays(copy, video, audio)
    if error:
        checks.fail(f"{label}: GStreamer: {error}")
    elif video and (pts is None or not (middle - gop - 0.05 <= pts <= middle + 0.05)):
        checks.fail(f"{label}: a seek to {middle:.2f} s gave a frame at {pts}")
    if video and not error:
        # ffmpeg's seek, through the new Cues, lands on a key frame before the point.
        r = run(["ffprobe", "-v", "error", "-read_intervals", f"{middle:.3f}%+#1",
                 "-select_streams", "v:0", "-show_entries", "packet=pts_time,flags",
                 "-of", "csv=p=0", copy])
        first = r.stdout.split("\n")[0].split(",") if r.stdout.strip() else ["", ""]
        if "K" not in first[-1] or not float(first[0] or -1) <= middle + 0.05:
            checks.fail(f"{label}: ffmpeg's seek to {middle:.2f} s gave {first}")
    os.unlink(copy)


def mkv_writers(work):
    """Matroska files of each writer here: name -> (path, video, audio, key frame distance)."""
    files = {}

    def add(name, argv, video=True, audio=True, gop=1.0):
        path = os.path.join(work, name)
        try:
            run(argv(path), check=True)
        except (subprocess.TimeoutExpired, subprocess.CalledProcessError) as e:
            print(f"skipped {name}: {e}", file=sys.stderr)
            return
        files[name] = (path, video, audio, gop)

    ff = ["ffmpeg", "-nostdin", "-v", "error", "-y"]
    src = ["-f", "lavfi", "-i", "testsrc=size=160x120:rate=25", "-f", "lavfi", "-i",
           "sine=sample_rate=48000", "-t", "8"]
    add("ffmpeg-h264.mkv", lambda p: [*ff, *src, "-c:v", "libx264", "-g", "25", "-c:a",
                                      "libvorbis", p])
    add("ffmpeg-live.mkv", lambda p: [*ff, *src, "-c:v", "libx264", "-g", "25", "-c:a",
                                      "libvorbis", "-live", "1", p])
    add("ffmpeg-opus.mka", lambda p: [*ff, "-f", "lavfi", "-i", "sine", "-t", "20", "-c:a",
                                      "libopus", "-cluster_time_limit", "2000", p],
        video=False)
    if "ffmpeg-h264.mkv" in files and shutil.which("mkvmerge"):
        add("mkvmerge.mkv", lambda p: ["mkvmerge", "-q", "-o", p,
                                       os.path.join(work, "ffmpeg-h264.mkv")])
    add("gst-vp8.webm", lambda p: [
        "gst-launch-1.0", "-q", "videotestsrc", "num-buffers=200", "!",
        "video/x-raw,width=160,height=120,framerate=25/1", "!", "vp8enc",
        "keyframe-max-dist=25", "!", "webmmux", "name=m", "!", "filesink", f"location={p}",
        "audiotestsrc", "num-buffers=300", "!", "vorbisenc", "!", "m."])
    return files


def check_matroska(work):
    for name, (path, video, audio, gop) in mkv_writers(work).items():
        blocks = mkv_blocks(path)
        if not blocks:
            checks.fail(f"{name}: no blocks found")
            continue
        live = "live" in name
        code, report, err = repair(path)
        if not live:
            checks.expect(f"{name}: a whole file", (code, report and report["outcome"]),
                          (0, "not_needed"))
        stem, ext = os.path.splitext(path)
        size = os.path.getsize(path)
        # Cut inside a block of the middle, right after a block, inside a block's header.
        middle = blocks[len(blocks) * 3 // 5]
        cuts = [("inside-a-block", (middle[3] + middle[2]) // 2),
                ("after-a-block", blocks[len(blocks) // 2][2]),
                ("in-a-block-header", blocks[len(blocks) // 3][3] + 1)]
        for variant, cut in cuts:
            damaged = f"{stem}-{variant}{ext}"
            cut_copy(path, damaged, cut)
            kept = [b for b in blocks if b[2] <= cut]
            check_mkv_copy(f"{name}: {variant}", damaged, kept, gop, video, audio,
                           "it is cut short")
            os.unlink(damaged)
        if live:
            damaged = f"{stem}-whole{ext}"
            shutil.copy(path, damaged)
            check_mkv_copy(f"{name}: whole", damaged, blocks, gop, video, audio,
                           "it has no Cues")
            os.unlink(damaged)
            continue
        damaged = f"{stem}-no-cues{ext}"
        shutil.copy(path, damaged)
        if strip_cues(damaged):
            health = fennix_health(damaged)
            checks.expect(f"{name}: no Cues: Fennix's health", health.get("cues"), False)
            check_mkv_copy(f"{name}: no Cues", damaged, blocks, gop, video, audio,
                           "it has no Cues")
            cut = blocks[len(blocks) * 2 // 3][3] + 3
            os.truncate(damaged, cut)
            check_mkv_copy(f"{name}: no Cues, cut", damaged,
                           [b for b in blocks if b[2] <= cut], gop, video, audio,
                           "it is cut short")
        else:
            checks.fail(f"{name}: no Cues to strip")
        os.unlink(damaged)
        checks.expect(f"{name}: the original's size", os.path.getsize(path), size)


# --- MP4 ------------------------------------------------------------------

def mp4_packets(path):
    """Per stream index, its packets in file order: [(pos, size, key)]."""
    r = run(["ffprobe", "-v", "error", "-show_entries", "packet=stream_index,pos,size,flags",
             "-of", "compact=p=0", path])
    out = {}
    for line in r.stdout.splitlines():
        fields = dict(f.split("=", 1) for f in line.split("|") if "=" in f)
        if "pos" not in fields:
            continue
        out.setdefault(int(fields["stream_index"]), []).append(
            (int(fields["pos"]), int(fields["size"]), "K" in fields["flags"]))
    for packets in out.values():
        packets.sort()
    return out


def gst_plays_mp4(path, audio=True):
    """Plays every stream through decodebin to the end: the error, or None."""
    return play_to_end(f'filesrc location="{path}" ! qtdemux name=d '
                       "d.video_0 ! queue ! decodebin ! fakesink sync=false "
                       + ("d.audio_0 ! queue ! decodebin ! fakesink sync=false" if audio else ""),
                       60)


def gst_seek_mp4(path, target=None, audio=True):
    """Seeks the video to the key frame before `target` (default: the middle):
    (target, time of the first frame decoded after it), in seconds."""
    return seek_to_key_frame(f'filesrc location="{path}" ! qtdemux name=d '
                             "d.video_0 ! queue ! decodebin ! appsink name=s sync=false "
                             + ("d.audio_0 ! queue ! fakesink sync=false" if audio else ""),
                             target)


def check_mp4_copy(label, damaged, want, gop, original, fragmented=False):
    """The copy holds the samples `want` lists (per stream: (size, key)), plays, and
    seeks where the whole original seeks."""
    report, copy = written_copy(label, damaged)
    if copy is None:
        return
    r = run(["ffprobe", "-v", "error", "-show_entries", "packet=pos", "-of", "csv=p=0", copy])
    if r.stderr.strip():
        checks.fail(f"{label}: ffprobe: {r.stderr.strip()}")
    got = {i: [(n, k) for _, n, k in p] for i, p in mp4_packets(copy).items()}
    checks.expect(f"{label}: ffprobe's packets (size, key)", got, want)
    health = fennix_health(copy)
    checks.expect(f"{label}: Fennix's health of the copy",
                  (health.get("cut_short"), health.get("container")), (False, "mp4"))
    audio = len(want) > 1
    error = gst_plays_mp4(copy, audio)
    if error:
        checks.fail(f"{label}: GStreamer: {error}")
    else:
        middle, pts = gst_seek_mp4(copy, None, audio)
        checks.expect(f"{label}: a seek to {middle:.2f} s, as in the whole file",
                      pts, gst_seek_mp4(original, middle, audio)[1])
        if pts is None or not middle - gop - 0.1 <= pts <= middle + 0.1:
            checks.fail(f"{label}: a seek to {middle:.2f} s gave a frame at {pts}")
    # The durations match the samples kept: no stream claims more than it holds.
    r = run(["ffprobe", "-v", "error", "-show_entries", "stream=duration,nb_frames",
             "-of", "csv=p=0", copy])
    if not fragmented:
        for line in r.stdout.split():
            duration, frames = line.split(",")[:2]
            if float(duration) > 8.2:
                checks.fail(f"{label}: a stream's duration {duration} s with {frames} samples")
    os.unlink(copy)


def boxes(path):
    """The top-level boxes: (type, offset, size)."""
    out, at, size = [], 0, os.path.getsize(path)
    with open(path, "rb") as f:
        while at + 8 <= size:
            f.seek(at)
            n, kind = struct.unpack(">I4s", f.read(8))
            if n == 1:
                n = struct.unpack(">Q", f.read(8))[0]
            elif n == 0:
                n = size - at
            out.append((kind.decode("latin-1"), at, n))
            at += n
    return out


def framemd5(path):
    r = run(["ffmpeg", "-nostdin", "-v", "error", "-i", path, "-map", "0", "-f", "framemd5", "-"])
    return [line for line in r.stdout.splitlines() if not line.startswith("#")], r.stderr.strip()


def check_faststart(name, path):
    """--faststart moves the movie header first; every frame decodes as before."""
    r = run([REPAIR, "--faststart", path])
    stem, ext = os.path.splitext(path)
    copy = stem + ".repaired" + ext
    checks.expect(f"{name}: --faststart", (r.returncode, r.stdout.splitlines()[:1]),
                  (0, [f"{path}: its movie header follows its media data, so it streams badly"]))
    if r.returncode != 0:
        return
    kinds = [kind for kind, _, _ in boxes(copy)]
    checks.expect(f"{name}: --faststart: the header before the data",
                  kinds.index("moov") < kinds.index("mdat"), True)
    checks.expect(f"{name}: --faststart: the frames", framemd5(copy), framemd5(path))
    error = gst_plays_mp4(copy)
    if error:
        checks.fail(f"{name}: --faststart: GStreamer: {error}")
    r = run([REPAIR, "--faststart", copy])
    checks.expect(f"{name}: --faststart again", (r.returncode, r.stdout),
                  (0, f"{copy} needs no repair: it is whole and indexed\n"))
    os.unlink(copy)


def check_mp4(work):
    ff = ["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
          "testsrc=size=160x120:rate=25", "-f", "lavfi", "-i", "sine=sample_rate=44100",
          "-t", "8", "-c:v", "libx264", "-g", "25", "-c:a", "aac"]
    made = {}
    gst = ["gst-launch-1.0", "-q", "videotestsrc", "num-buffers=200", "!",
           "video/x-raw,width=160,height=120,framerate=25/1", "!", "avenc_mjpeg", "!", "qtmux",
           "faststart=true", "!", "filesink"]
    for name, argv in (
            ("gst-qtmux.mov", gst),
            ("ffmpeg-faststart.mp4", [*ff, "-movflags", "+faststart"]),
            ("ffmpeg-bframes.mov", [*ff, "-bf", "2", "-movflags", "+faststart"]),
            ("ffmpeg-fragmented.mp4", [*ff, "-movflags", "frag_keyframe+empty_moov"]),
            ("ffmpeg-moov-last.mp4", ff)):
        path = os.path.join(work, name)
        try:
            if argv is gst:
                # Video only, and MJPEG: this GStreamer's avenc_mpeg4 gives frames no
                # duration, and with avenc_aac beside it the muxer's edits make qtdemux skip both.
                run([*argv, f"location={path}"], check=True)
            else:
                run([*argv, path], check=True)
            made[name] = path
        except (subprocess.TimeoutExpired, subprocess.CalledProcessError) as e:
            print(f"skipped {name}: {e}", file=sys.stderr)
    for name, path in made.items():
        code, report, err = repair(path)
        checks.expect(f"{name}: a whole file", (code, report and report["outcome"]),
                      (0, "not_needed"))
        packets = mp4_packets(path)
        stem, ext = os.path.splitext(path)
        video = packets[0]
        if "moov-last" in name:
            check_faststart(name, path)
            damaged = f"{stem}-cut{ext}"
            cut_copy(path, damaged, video[len(video) // 2][0] + 10)
            r = run([REPAIR, damaged])
            checks.expect(f"{name}: cut before its moov", (r.returncode, r.stderr),
                          (1, f"fennix-repair: cannot repair {damaged}: its movie header "
                              "('moov') is missing, and it is the index of every sample: a "
                              "complete file from the same camera and settings is needed to "
                              "rebuild it\n"))
            os.unlink(damaged)
            continue
        fragmented = "fragmented" in name
        top = boxes(path)
        moofs = [at for kind, at, n in top if kind == "moof"]
        cuts = [("inside-a-frame", video[len(video) * 3 // 5][0] + 7),
                ("after-a-frame", video[len(video) // 2][0] + video[len(video) // 2][1])]
        for variant, cut in cuts:
            damaged = f"{stem}-{variant}{ext}"
            cut_copy(path, damaged, cut)
            if fragmented:
                # The fragments before the cut fragment's 'moof', whole.
                end = max(at for at in moofs if at < cut)
                want = {i: [(n, k) for pos, n, k in p if pos < end] for i, p in packets.items()}
            else:
                want = {}
                for i, p in packets.items():
                    kept = []
                    for pos, n, k in p:
                        if pos + n > cut:
                            break
                        kept.append((n, k))
                    want[i] = kept
            check_mp4_copy(f"{name}: {variant}", damaged, want, 1.0, path, fragmented)
            os.unlink(damaged)


# --- MP4 without its movie header, and a reference ---------------------------

def packets_of(path, kind):
    """The packets of the first video ("v") or audio ("a") stream in file order:
    [(pos, size, key)]."""
    r = run(["ffprobe", "-v", "error", "-select_streams", f"{kind}:0", "-show_entries",
             "packet=pos,size,flags", "-of", "compact=p=0", path])
    out = []
    for line in r.stdout.splitlines():
        fields = dict(f.split("=", 1) for f in line.split("|") if "=" in f)
        if "pos" in fields:
            out.append((int(fields["pos"]), int(fields["size"]), "K" in fields["flags"]))
    return sorted(out)


def audio_frames(path):
    r = run(["ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
             "stream=nb_frames", "-of", "csv=p=0", path])
    return r.stdout.strip()


def recordings(work):
    """(name, recording, reference, B-frames, audio kept) of each codec pair this
    ffmpeg can write: the recording 4 s of one picture, its reference 2 s of
    another, both with their movie header last, as a camera writes it."""
    x264 = ["-c:v", "libx264", "-preset", "veryfast", "-g", "25"]
    pairs = (("h264-aac.mp4", x264, ["-c:a", "aac"], True, False),
             ("h264-pcm.mov", [*x264, "-bf", "0"], ["-c:a", "pcm_s16le"], False, True),
             ("hevc-pcm.mov", ["-c:v", "libx265", "-preset", "ultrafast", "-x265-params",
                               "log-level=error:keyint=25:bframes=3"],
              ["-c:a", "pcm_s16le"], True, True))
    out = []
    for name, video, audio, bframes, kept in pairs:
        made = []
        for picture, tone, seconds, prefix in (("testsrc", 440, 4, ""), ("testsrc2", 660, 2, "ref-")):
            path = os.path.join(work, prefix + name)
            try:
                run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                     f"{picture}=size=160x120:rate=25", "-f", "lavfi", "-i",
                     f"sine=sample_rate=16000:frequency={tone}", "-t", str(seconds),
                     "-pix_fmt", "yuv420p", *video, *audio, path], check=True)
                made.append(path)
            except (subprocess.TimeoutExpired, subprocess.CalledProcessError) as e:
                print(f"skipped {name}: {e}", file=sys.stderr)
                break
        if len(made) == 2:
            out.append((name, made[0], made[1], bframes, kept))
    return out


def check_rebuilt(label, damaged, reference, want_video, bframes, audio, want_audio=None):
    report, copy = written_copy(label, damaged, "--reference", reference)
    if copy is None:
        return
    r = run(["ffprobe", "-v", "error", "-show_entries", "packet=pos", "-of", "csv=p=0", copy])
    if r.stderr.strip():
        checks.fail(f"{label}: ffprobe: {r.stderr.strip()[:300]}")
    checks.expect(f"{label}: the video samples (size, key) in file order",
                  [(n, k) for _, n, k in packets_of(copy, "v")], want_video)
    checks.expect(f"{label}: the timing said approximated",
                  report.get("timing_approximated"), bframes)
    checks.expect(f"{label}: the audio left out", report.get("audio_left_out") is None, audio)
    if want_audio is not None:
        checks.expect(f"{label}: the audio frames", audio_frames(copy), want_audio)
    health = fennix_health(copy)
    checks.expect(f"{label}: Fennix's health of the copy",
                  (health.get("cut_short"), health.get("container")), (False, "mp4"))
    error = gst_plays_mp4(copy, audio)
    if error:
        checks.fail(f"{label}: GStreamer: {error}")
    os.unlink(copy)


def check_reference(work):
    made = recordings(work)
    for name, path, reference, bframes, audio in made:
        moov = next(at for kind, at, _ in boxes(path) if kind == "moov")
        mdat = next(at for kind, at, _ in boxes(path) if kind == "mdat")
        video = packets_of(path, "v")
        stem, ext = os.path.splitext(path)
        # The movie header cut off: every sample is there.
        damaged = f"{stem}-no-moov{ext}"
        cut_copy(path, damaged, moov)
        check_rebuilt(f"{name}: no moov", damaged, reference, [(n, k) for _, n, k in video],
                      bframes, audio, audio_frames(path) if audio else None)
        r = run([REPAIR, damaged])
        checks.expect(f"{name}: no moov, no reference", r.returncode, 1)
        # A recording stopped mid-frame: the media data's size never written.
        cut = video[len(video) * 3 // 5][0] + 9
        stopped = f"{stem}-stopped{ext}"
        cut_copy(path, stopped, cut)
        with open(stopped, "r+b") as f:
            f.seek(mdat)
            f.write(struct.pack(">I", 0))
        check_rebuilt(f"{name}: stopped", stopped, reference,
                      [(n, k) for pos, n, k in video if pos + n <= cut], bframes, audio)
        # A reference that is itself cut cannot serve.
        code, report, err = repair(stopped, "--reference", damaged)
        checks.expect(f"{name}: a moov-less reference",
                      (code, report and report["outcome"],
                       report and "no whole movie header" in report["message"]),
                      (1, "cannot_repair", True))
        os.unlink(damaged)
        os.unlink(stopped)
    # The other codec's reference is refused: its units do not fit.
    by_name = {name: (path, reference) for name, path, reference, _, _ in made}
    if "h264-pcm.mov" in by_name and "hevc-pcm.mov" in by_name:
        path, _ = by_name["h264-pcm.mov"]
        damaged = os.path.join(work, "h264-no-moov.mov")
        cut_copy(path, damaged, next(at for kind, at, _ in boxes(path) if kind == "moov"))
        code, report, err = repair(damaged, "--reference", by_name["hevc-pcm.mov"][1])
        checks.expect("an HEVC reference for H.264",
                      (code, report and report["outcome"], report and report["message"][:45]),
                      (1, "cannot_repair", "its media data does not begin with HEVC video"))
        checks.expect("an HEVC reference for H.264: no copy",
                      os.path.exists(os.path.join(work, "h264-no-moov.repaired.mov")), False)


def main():
    work = tempfile.mkdtemp(prefix="fennix-repair-")
    try:
        if LARGE:
            check_large(work)
        elif PART == "mp4":
            check_mp4(work)
        elif PART == "reference":
            check_reference(work)
        elif PART == "matroska":
            check_matroska(work)
        else:
            check_names(work)
            check_copy_file(work)
            check_not_mended(work)
            check_program(work)
            check_writers(work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    checks.finish()


main()

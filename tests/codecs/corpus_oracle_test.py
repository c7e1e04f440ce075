#!/usr/bin/env python3
"""fennix-list --long against the oracles themselves, on real files made now.

The corpus comes from every writer installed (make_corpus.sh). For each
stream: the codec id against ffprobe's codec name (through MAPPING below),
and "plays here" and the best decoder against decodebin really decoding
that stream, with the system's plugins and in private registries with
plugins taken away.

    corpus_oracle_test.py FENNIX_LIST MAKE_CORPUS GST_PLUGINS_DIR
"""
import concurrent.futures
import json
import os
import subprocess
import sys
import tempfile

from gst_oracle import check_verdict, plugin_env

# ffprobe's codec_name -> the ids of ours it may be. Ours split what
# ffprobe calls rawvideo by layout and merge the PCM widths.
MAPPING = {
    "rawvideo": lambda i: i == "rawvideo" or i.startswith("raw_"),
    "pcm_s16le": {"pcm"}, "pcm_u8": {"pcm"}, "pcm_s24le": {"pcm"}, "pcm_s32le": {"pcm"},
    "pcm_f32le": {"pcm_float"}, "pcm_f64le": {"pcm_float"},
}
# Copies whose codes are stored reversed: ffprobe cannot name them, we do.
REVERSED = {"r-h264.avi": "h264", "r-div3.avi": "msmpeg4v3"}
# Plugin sets: the system's, and private ones with plugins taken away.
TAKEN_AWAY = {
    "system": None,
    "no libav": {"libgstlibav.so"},
    "no jpeg": {"libgstjpeg.so"},
    "no parsers": {"libgstaudioparsers.so"},
}

failures = []


def fail(message):
    failures.append(message)
    print("FAIL:", message)


def accepts(ffname, our_id):
    want = MAPPING.get(ffname, {ffname})
    return want(our_id) if callable(want) else our_id in want


def ffprobe_names(path):
    out = subprocess.run(
        ["ffprobe", "-v", "quiet", "-strict", "-2", "-show_entries", "stream=codec_name",
         "-of", "csv=p=0", path], capture_output=True, text=True, timeout=60).stdout
    return [line.strip().strip(",") or "unknown" for line in out.splitlines() if line.strip()]


def decodebin(path, pad, env):
    """(plays, the elements decodebin plugged) for one stream of `path`."""
    try:
        run = subprocess.run(
            ["gst-launch-1.0", "-v", "filesrc", "location=" + path, "!", "avidemux", "name=d",
             "d." + pad, "!", "decodebin", "!", "fakesink"],
            capture_output=True, text=True, env=env, timeout=60)
    except subprocess.TimeoutExpired:
        return False, ""
    return run.returncode == 0, run.stdout


def main():
    fennix_list, make_corpus, plugins_dir = sys.argv[1:4]
    with tempfile.TemporaryDirectory() as work:
        corpus = os.path.join(work, "corpus")
        try:
            subprocess.run([make_corpus, corpus], check=True, timeout=600)
        except subprocess.TimeoutExpired:
            print("SKIP: the corpus's writers did not finish within 10 minutes")
            return 0
        files = sorted(f for f in os.listdir(corpus) if f.endswith(".avi"))
        if len(files) < 20:
            print("SKIP: too few writers installed to make a corpus")
            return 0
        paths = [os.path.join(corpus, f) for f in files]
        for name, removed in TAKEN_AWAY.items():
            env = plugin_env(work, name, removed, plugins_dir)
            run = subprocess.run([fennix_list, "--long", "--json"] + paths,
                                 capture_output=True, text=True, env=env, timeout=300)
            if run.returncode != 0:
                fail(f"{name}: fennix-list exited {run.returncode}: {run.stderr}")
                continue
            listed = {os.path.basename(o["file"]): o for o in json.loads(run.stdout)}
            checks = []
            for f, path in zip(files, paths):
                names = ffprobe_names(path) if name == "system" else []
                counts = {}
                for i, stream in enumerate(listed[f]["streams"]):
                    kind = {"vids": "video", "auds": "audio"}.get(stream["type"])
                    if kind is None:
                        continue
                    pad = f"{kind}_{counts.get(kind, 0)}"
                    counts[kind] = counts.get(kind, 0) + 1
                    ff = names[i] if i < len(names) else "unknown"
                    checks.append((f"{name}: {f} {pad}", f, path, pad, stream["codec"], ff))
            # decodebin runs are slow and independent: a few at a time.
            with concurrent.futures.ThreadPoolExecutor(4) as pool:
                decoded = list(pool.map(lambda c: decodebin(c[2], c[3], env), checks))
            for (where, f, path, pad, codec, ff), (plays, plugged) in zip(checks, decoded):
                if name == "system":
                    if ff == "unknown" and f in REVERSED:
                        if codec["id"] != REVERSED[f]:
                            fail(f"{where}: reversed code named {codec['id']}")
                    elif ff != "unknown" and not (codec["id"] and accepts(ff, codec["id"])):
                        fail(f"{where}: ffprobe says {ff}, we say {codec['id']}")
                    if ff != "unknown" and not codec["name"]:
                        fail(f"{where}: ffprobe names it {ff}, we name nothing")
                check_verdict(where, codec, plays, plugged, fail)
            print(f"{name}: {len(checks)} streams checked")
    print(f"{len(failures)} disagreements")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

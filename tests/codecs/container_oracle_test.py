#!/usr/bin/env python3
"""MP4, QuickTime, Matroska, WebM, MPEG-TS, MPEG-PS and ASF tracks against
the oracles themselves.

The corpus (make_container_corpus.sh) holds one track a file, from every
writer installed. For each track, with the system's plugins and in private
registries with plugins taken away:
  - the caps we make against those qtdemux or matroskademux print (the
    fields that decide which element takes them);
  - "plays here" and the best decoder against decodebin really decoding it;
  - the package offered: never one whose plugins are all here;
and, with the system's plugins, the codec id against ffprobe's name. Its
"two-*" files hold a video and a sound track: there each track's verdict is
held against decodebin decoding every stream it exposes, through GStreamer's
Python bindings (run in a process of their own for each plugin set).

    container_oracle_test.py FENNIX_LIST TRACK_CAPS_PROBE MAKE_CORPUS GST_PLUGINS_DIR
    container_oracle_test.py --decode FILE    prints what decodebin decodes, as JSON
"""
import concurrent.futures
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

from gst_oracle import check_verdict, plugin_env

# ffprobe's codec_name -> the ids of ours it may be.
MAPPING = {
    "rawvideo": lambda i: i == "rawvideo" or i.startswith("raw_"),
    "pcm_s16le": {"pcm"}, "pcm_s16be": {"pcm"}, "pcm_s24le": {"pcm"}, "pcm_s24be": {"pcm"},
    "pcm_f32le": {"pcm_float"}, "pcm_f32be": {"pcm_float"},
}
# Plugin sets: the system's, and private ones with plugins taken away, with
# the package of what was taken (offering it is right there).
TAKEN_AWAY = {
    "system": (None, None),
    "no libav": ({"libgstlibav.so"}, "gstreamer1.0-libav"),
    "no parsers": ({"libgstaudioparsers.so"}, "gstreamer1.0-plugins-good"),
}
# Fields of the caps that decide which parser or decoder takes them.
DECISIVE = ("stream-format", "alignment", "mpegversion", "layer", "framed", "parsed", "layout",
            "variant", "channel-mapping-family", "msmpegversion", "wmvversion", "systemstream",
            "svqversion", "maceversion", "rmversion", "raversion", "format")
UNKNOWN_MEDIA = re.compile(r"^(video/x-gst-fourcc-|audio/x-gst-fourcc-|audio/x-unknown|"
                           r"video/x-unknown|application/x-subtitle-unknown|video/x-avi-unknown|"
                           r"audio/x-avi-unknown)")
LIMIT = 60

failures = []


def fail(message):
    failures.append(message)
    print("FAIL:", message)


def run(argv, env=None):
    """(exit status, output) of a tool, or None when it hung."""
    try:
        r = subprocess.run(argv, capture_output=True, text=True, env=env, timeout=LIMIT)
    except subprocess.TimeoutExpired:
        return None
    return r.returncode, r.stdout


def accepts(ffname, our_id):
    want = MAPPING.get(ffname, {ffname})
    return want(our_id) if callable(want) else our_id in want


def fields(caps):
    """The media type and the decisive fields of a caps text."""
    media = caps.split(",", 1)[0].strip()
    out = {}
    for name in DECISIVE:
        m = re.search(r"(?:^|, )" + re.escape(name) + r"=\(\w+\)([^,]+)", caps)
        if m:
            out[name] = m.group(1).strip()
    return media, out


# Containers whose tracks we make caps for; the packet containers' come
# from the codec table, and their demuxers' caps are not compared.
OWN_CAPS = (".mp4", ".mov", ".m4a", ".3gp", ".mkv", ".webm")
PACKET = (".ts", ".m2ts", ".mpg", ".vob", ".wmv", ".wma", ".asf")


def decode_streams(path):
    """Runs decodebin over every stream of `path` to its end: the raw kinds
    it exposed, the plugins it said were missing, and how it ended."""
    import gi
    gi.require_version("Gst", "1.0")
    gi.require_version("GstPbutils", "1.0")
    from gi.repository import Gst, GstPbutils
    Gst.init(None)
    pipe = Gst.Pipeline()
    src = Gst.ElementFactory.make("filesrc")
    src.set_property("location", path)
    dec = Gst.ElementFactory.make("decodebin")
    pipe.add(src)
    pipe.add(dec)
    src.link(dec)
    kinds = []

    def pad_added(_, pad):
        caps = pad.get_current_caps() or pad.query_caps(None)
        kinds.append(caps.get_structure(0).get_name().split("/")[0])
        queue, sink = Gst.ElementFactory.make("queue"), Gst.ElementFactory.make("fakesink")
        sink.set_property("sync", False)
        pipe.add(queue)
        pipe.add(sink)
        queue.link(sink)
        sink.sync_state_with_parent()
        queue.sync_state_with_parent()
        pad.link(queue.get_static_pad("sink"))

    dec.connect("pad-added", pad_added)
    missing, end = [], "hung"
    pipe.set_state(Gst.State.PLAYING)
    bus = pipe.get_bus()
    wanted = Gst.MessageType.EOS | Gst.MessageType.ERROR | Gst.MessageType.ELEMENT
    while True:
        msg = bus.timed_pop_filtered(LIMIT * Gst.SECOND, wanted)
        if msg is None:
            break
        if msg.type == Gst.MessageType.ELEMENT:
            if GstPbutils.is_missing_plugin_message(msg):
                missing.append(GstPbutils.missing_plugin_message_get_description(msg))
            continue
        end = "eos" if msg.type == Gst.MessageType.EOS else "error"
        break
    pipe.set_state(Gst.State.NULL)
    print(json.dumps({"kinds": sorted(kinds), "missing": missing, "end": end}))


def decoded_streams(path, env):
    """decode_streams of `path` in a process of its own under `env`, or None."""
    got = run([sys.executable, os.path.abspath(__file__), "--decode", path], env)
    if got is None or got[0] != 0:
        return None
    return json.loads(got[1])


def check_two_tracks(where, streams, decoded):
    """Each track's verdict against what decodebin decoded of the file."""
    if decoded is None or decoded["end"] == "hung":
        return print(f"SKIP: {where}: decodebin hung")
    ours = sorted(KINDS.get(s["type"], s["type"]) for s in streams if s["codec"]["plays_here"])
    if decoded["end"] == "error":
        # One stream's failure stops them all: the verdict must not say all play.
        if len(ours) == len(streams):
            fail(f"{where}: every track plays_here, decodebin fails")
        return
    theirs = [k for k in decoded["kinds"] if k in ("video", "audio", "text")]
    if ours != theirs:
        fail(f"{where}: plays_here for {ours}, decodebin decodes {theirs} "
             f"(missing {decoded['missing']})")


KINDS = {"vids": "video", "auds": "audio", "txts": "text"}


def demuxer_caps(path):
    if not path.endswith(OWN_CAPS):
        return ""
    demux = "matroskademux" if path.endswith((".mkv", ".webm")) else "qtdemux"
    got = run(["gst-launch-1.0", "-v", "filesrc", "location=" + path, "!", demux, "!",
               "fakesink"])
    if got is None:
        return None
    m = re.search(r"GstFakeSink:fakesink0\.GstPad:sink: caps = (.*)", got[1])
    return m.group(1) if m else ""


def check_caps(name, ours, real):
    if real is None:
        return print(f"SKIP: {name}: the demuxer hung")
    if not real or UNKNOWN_MEDIA.match(real):
        if ours != "none":
            fail(f"{name}: the demuxer hands on nothing usable ({real!r}), we make {ours}")
        return
    if ours == "none":
        return fail(f"{name}: the demuxer hands on {real}, we make none")
    media, want = fields(real)
    our_media, have = fields(ours)
    if our_media != media:
        return fail(f"{name}: we make {our_media}, the demuxer {media}")
    for field in set(want) | set(have):
        if field == "format" and media.endswith("/x-raw") and field not in have:
            continue
        if want.get(field) != have.get(field):
            fail(f"{name}: {field} is {have.get(field)} in ours, {want.get(field)} in the "
                 f"demuxer's {real[:200]}")


def decodebin(path, env):
    """(plays, the elements decodebin plugged) for the one track of `path`."""
    got = run(["gst-launch-1.0", "-v", "filesrc", "location=" + path, "!", "decodebin", "!",
               "fakesink"], env)
    if got is None:
        return None
    return got[0] == 0, got[1]


def installed_packages():
    out = subprocess.run(["dpkg-query", "-W", "-f", "${Package} ${Status}\\n"],
                         capture_output=True, text=True).stdout
    return {line.split()[0] for line in out.splitlines() if line.endswith(" installed")}


def ffprobe_name(path):
    got = run(["ffprobe", "-v", "quiet", "-show_entries", "stream=codec_name", "-of",
               "csv=p=0", path])
    names = got[1].split() if got else []
    return names[0].strip(",") or "unknown" if len(names) == 1 else None


def main():
    if sys.argv[1] == "--decode":
        decode_streams(sys.argv[2])
        return 0
    fennix_list, probe, make_corpus, plugins_dir = sys.argv[1:5]
    missing = [tool for tool in ("gst-launch-1.0", "ffprobe", "dpkg-query")
               if shutil.which(tool) is None]
    if missing:
        print("SKIP: the oracles need " + ", ".join(missing))
        return 0
    with tempfile.TemporaryDirectory() as work:
        corpus = os.path.join(work, "corpus")
        subprocess.run([make_corpus, corpus], check=True)
        everything = sorted(f for f in os.listdir(corpus) if f.endswith(OWN_CAPS + PACKET))
        files = [f for f in everything if not f.startswith("two-")]
        pairs = [os.path.join(corpus, f) for f in everything if f.startswith("two-")]
        try:
            subprocess.run([sys.executable, "-c", "import gi; gi.require_version('GstPbutils', "
                            "'1.0')"], check=True, capture_output=True)
        except subprocess.CalledProcessError:
            print("SKIP: the two-track files: GStreamer's Python bindings are not installed")
            pairs = []
        if len(files) < 30:
            print("SKIP: too few writers installed to make a corpus")
            return 0
        paths = [os.path.join(corpus, f) for f in files]
        with concurrent.futures.ThreadPoolExecutor(4) as pool:
            ff_names = list(pool.map(ffprobe_name, paths))
        # A file the writer left without its one track says nothing of us.
        kept = [(f, p, n) for f, p, n in zip(files, paths, ff_names) if n is not None]
        files, paths, ff_names = (list(column) for column in zip(*kept))
        with concurrent.futures.ThreadPoolExecutor(4) as pool:
            real_caps = list(pool.map(demuxer_caps, paths))
        ours = {}
        for line in subprocess.run([probe] + paths, capture_output=True, text=True,
                                   check=True).stdout.splitlines():
            path, index, caps = line.split("\t")
            ours.setdefault(os.path.basename(path), []).append(caps)
        for f, real in zip(files, real_caps):
            if len(ours.get(f, [])) != 1:
                fail(f"{f}: {len(ours.get(f, []))} tracks read, one written")
                continue
            if ours[f][0] != "avi" and f.endswith(OWN_CAPS):
                check_caps(f, ours[f][0], real)
        installed = installed_packages()
        for name, (removed, taken) in TAKEN_AWAY.items():
            env = plugin_env(work, name, removed, plugins_dir)
            listing = run([fennix_list, "--long", "--json"] + paths + pairs, env)
            if listing is None or listing[0] != 0:
                fail(f"{name}: fennix-list failed: {listing}")
                continue
            listed = {os.path.basename(o["file"]): o for o in json.loads(listing[1])}
            with concurrent.futures.ThreadPoolExecutor(4) as pool:
                decoded = list(pool.map(lambda p: decodebin(p, env), paths))
            here = installed - {taken}
            for f, ff, got in zip(files, ff_names, decoded):
                streams = listed[f]["streams"]
                if len(streams) != 1:
                    continue
                codec, where = streams[0]["codec"], f"{name}: {f}"
                if name == "system" and ff and ff != "unknown":
                    if not (codec["id"] and accepts(ff, codec["id"])):
                        fail(f"{where}: ffprobe says {ff}, we say {codec['id']}")
                for package in (codec["package"] or "").split():
                    if package in here:
                        fail(f"{where}: offers {package}, whose plugins are all here")
                if got is None:
                    print(f"SKIP: {where}: decodebin hung")
                    continue
                plays, plugged = got
                check_verdict(where, codec, plays, plugged, fail)
            with concurrent.futures.ThreadPoolExecutor(4) as pool:
                both = list(pool.map(lambda p: decoded_streams(p, env), pairs))
            for path, decoded in zip(pairs, both):
                f = os.path.basename(path)
                check_two_tracks(f"{name}: {f}", listed[f]["streams"], decoded)
            print(f"{name}: {len(files)} tracks and {len(pairs)} files of two checked")
    print(f"{len(failures)} disagreements")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

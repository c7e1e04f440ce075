"""What the oracle tests share: private plugin sets, and our verdict against
what decodebin really did."""
import os
import re


def plugin_env(work, name, removed, plugins_dir):
    """The system's plugins when `removed` is None; else a private folder and
    registry under `work` holding every plugin of `plugins_dir` but those."""
    env = dict(os.environ)
    env["XDG_CACHE_HOME"] = os.path.join(work, "cache-" + name.replace(" ", "-"))
    for var in ("GST_PLUGIN_PATH", "GST_PLUGIN_PATH_1_0"):
        env.pop(var, None)
    if removed is None:
        return env
    folder = os.path.join(work, "plugins-" + name.replace(" ", "-"))
    os.makedirs(folder)
    for plugin in os.listdir(plugins_dir):
        if plugin.endswith(".so") and plugin not in removed:
            os.symlink(os.path.join(plugins_dir, plugin), os.path.join(folder, plugin))
    env["GST_PLUGIN_SYSTEM_PATH_1_0"] = env["GST_PLUGIN_SYSTEM_PATH"] = folder
    env["GST_REGISTRY_1_0"] = env["GST_REGISTRY"] = os.path.join(folder, "registry.bin")
    return env


def check_verdict(where, codec, plays, plugged, fail):
    """Calls `fail` where fennix-list's "plays here" or best decoder is not
    what decodebin did (`plays`, and the elements it `plugged`)."""
    if codec["plays_here"] != plays:
        fail(f"{where}: plays_here {codec['plays_here']}, decodebin "
             f"{'decodes' if plays else 'fails'} ({codec['decoders']})")
    elif plays and codec["decoders"]:
        best = codec["decoders"][0]
        if not re.search(":" + re.escape(best) + r"-?\d+\.GstPad", plugged):
            fail(f"{where}: best decoder {best}, but decodebin took another")

"""Reads the XPM art in res/ for the scripts that make the Windows image files."""


def read_xpm(path):
    """Pixels as rows of 0xRRGGBB, None where transparent, and the header's numbers
    (width, height, colours, characters per pixel, then the hot spot if any)."""
    strings = []
    for line in path.read_text().splitlines():
        line = line.strip()
        if line.startswith('"'):
            strings.append(line[1:line.rindex('"')])
    header = [int(v) for v in strings[0].split()]
    width, height, ncolors, cpp = header[:4]
    colors = {}
    for entry in strings[1:1 + ncolors]:
        key, spec = entry[:cpp], entry[cpp:].split()
        value = spec[spec.index("c") + 1]
        colors[key] = None if value.lower() == "none" else int(value.lstrip("#"), 16)
    rows = []
    for text in strings[1 + ncolors:1 + ncolors + height]:
        if len(text) != width * cpp:
            raise ValueError(f"{path}: row of {len(text)} characters, expected {width * cpp}")
        rows.append([colors[text[k:k + cpp]] for k in range(0, len(text), cpp)])
    if len(rows) != height:
        raise ValueError(f"{path}: {len(rows)} rows, expected {height}")
    return rows, header

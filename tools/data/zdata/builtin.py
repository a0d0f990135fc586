"""The built-in landscape: its pieces cut from one drawing by the boxes of NLAssetsList.json, its
two sheets, its three skies, and its level and trigger files."""
import json
import os
import shutil

from .common import save_png, write_bytes
from .layers import LayeredSvg
from .sheets import write_sheet

CANVAS = (1600, 1200)
# Pieces are shown at scale 2 under a root scaled to the screen, so they are drawn at half size.
PIXELS_PER_UNIT = 0.5
SKY_SIZE = (896, 384)


def image_objects(obj, ox=0.0, oy=0.0):
    """(name, source, absolute top-down box) of every object with an image, in tree order."""
    x = ox + float(obj.get("x", "0"))
    y = oy + float(obj.get("y", "0"))
    if obj.get("Source"):
        yield obj.get("Name", ""), obj["Source"], (x, y, float(obj["w"]), float(obj["h"]))
    for child in obj.get("Children", []):
        yield from image_objects(child, x, y)


def sheet_of(source):
    return "vov_ozaz_0" if source.startswith(("Scenery/", "Winter/")) else "vov_ozaz_1"


def build(src, out):
    levels = os.path.join(src, "levels")
    art = os.path.join(src, "art", "vov_ozaz")
    with open(os.path.join(levels, "NLAssetsList.json"), encoding="utf-8") as f:
        layout = json.load(f)["Layout"]
    drawing = LayeredSvg(os.path.join(art, "vov_ozaz.svg"))
    pw, ph = int(CANVAS[0] * PIXELS_PER_UNIT), int(CANVAS[1] * PIXELS_PER_UNIT)
    sheets = {"vov_ozaz_0": {}, "vov_ozaz_1": {}}
    for name, source, (x, y, w, h) in image_objects(layout):
        if "icicle" in source:
            continue  # such pieces are never given a sprite
        canvas = drawing.render(name, pw, ph)
        box = tuple(int(round(v * PIXELS_PER_UNIT)) for v in (x, y, x + w, y + h))
        sheets[sheet_of(source)][source] = canvas.crop(box)
    for sheet, frames in sheets.items():
        write_sheet(frames, os.path.join(out, "spritesheets", sheet))

    skies = LayeredSvg(os.path.join(art, "skies.svg"))
    for season in ("Winter", "Autumn", "Summer"):
        layer = season.lower() + "Sky"
        save_png(skies.render(layer, *SKY_SIZE), os.path.join(out, season, layer + ".png"))

    for name in ("NLAssetsList.json", "NLTriggerList.json"):
        with open(os.path.join(levels, name), "rb") as f:
            data = f.read()
        json.loads(data)  # a broken level file fails the build, not the first session
        write_bytes(os.path.join(out, "res", name), data)

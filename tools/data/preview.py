#!/usr/bin/env python3
"""Draws what the built data shows, for a reviewer's eye: every sheet on a dark card, and the built-in
landscape composed from the built sheets as the play screen places it, at chosen relaxation values.

    preview.py BUILT_DATA OUT_DIR [relaxation ...]

Packs found beside the built data (data-packs/<id>) are drawn with every piece shown, each at the
first frame of its animation and the start of its motion.
"""
import json
import os
import plistlib
import re
import sys

sys.dont_write_bytecode = True  # keep the source tree free of caches
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from PIL import Image, ImageDraw  # noqa: E402

from zdata.builtin import image_objects  # noqa: E402
from zdata.packs import Level  # noqa: E402

W, H = 1024, 768


def load_frames(plist_path):
    with open(plist_path, "rb") as f:
        doc = plistlib.load(f)
    texture = Image.open(os.path.join(os.path.dirname(plist_path),
                                      doc["metadata"]["textureFileName"])).convert("RGBA")
    frames = {}
    for name, entry in doc["frames"].items():
        x, y, w, h = map(int, re.findall(r"-?\d+", entry["frame"]))
        frames[name] = texture.crop((x, y, x + w, y + h))
    return frames


def trigger_states(triggers, value):
    """Opacity of each named object: the first trigger naming it sets the start, and each trigger
    whose window the value has passed sets its end (a preview takes every window at its top)."""
    start, final = {}, {}

    def walk(items, lo=None, hi=None):
        for i, t in enumerate(items):
            tmin, tmax = float(t.get("MinCumRel", 0)), float(t.get("MaxCumRel", 0))
            if lo is not None:
                step = (hi - lo) / 3.0
                tmin, tmax = lo + i * step, lo + (i + 0.9) * step
            kind = t.get("Type")
            if kind == "Sequential":
                walk(t.get("Children", []), tmin, tmax)
                continue
            name = t.get("targetName") if kind == "StoryBoard" else t.get("ElementName")
            target = 0 if kind == "AnimateToZero" else 255
            start.setdefault(name, 255 - target)
            if value >= tmax:
                final[name] = target

    walk(triggers)
    return {**start, **final}


def compose(data, value):
    frames = {}
    for sheet in ("vov_ozaz_0", "vov_ozaz_1"):
        frames.update(load_frames(os.path.join(data, "spritesheets", sheet + ".plist")))
    with open(os.path.join(data, "res", "NLAssetsList.json"), encoding="utf-8") as f:
        layout = json.load(f)["Layout"]
    with open(os.path.join(data, "res", "NLTriggerList.json"), encoding="utf-8") as f:
        opacity = trigger_states(json.load(f)["Triggers"], value)
    screen = Image.new("RGBA", (W, H), (255, 255, 255, 255))
    skies = [("Summer", "summerSky", 10), ("Autumn", "autumnSky", 8), ("Winter", "winterSky", 4)]
    for folder, name, gone in skies:
        if value <= gone:
            sky = Image.open(os.path.join(data, folder, name + ".png")).convert("RGBA")
            screen.alpha_composite(sky.resize((sky.width * 2, sky.height * 2)).crop((0, 0, W, H)))
    c = H / 1200.0
    left = (W - 1600 * c) / 2
    for name, source, (x, y, w, h) in image_objects(layout):
        if "icicle" in source:
            continue
        alpha = opacity.get(name, 255)
        img = frames[source].resize((max(1, round(w * c)), max(1, round(h * c))))
        if alpha < 255:
            img.putalpha(img.getchannel("A").point(lambda a: a * alpha // 255))
        layer = Image.new("RGBA", (W, H))
        layer.paste(img, (round(left + x * c), round(y * c)))
        screen.alpha_composite(layer)
    if value > 4:
        draw = ImageDraw.Draw(screen)
        for sx, sy in ((W / 2 + 230, H / 2 - 230), (W / 2 + 415, H / 2 - 215)):
            ty = H - sy
            for k in range(12):
                draw.ellipse((sx - 3 + k % 3 * 2, ty + k * 2, sx + 1 + k % 3 * 2, ty + k * 2 + 4),
                             fill=(100, 100, 255, 170))
    return screen


def first_frames(e):
    name, kind = e.get("FileName", ""), e.get("Type")
    if kind in ("sprite", "scrollingSprite"):
        return [name]
    if kind == "loopingFadeSprite":
        return ["%s_%d.png" % (name, i) for i in range(1, int(e.get("NumberOfFrames", 0)) + 1)]
    if kind == "animsprite":
        return [name + "_1.png" if e.get("IsAnimPacked") == "true" else name + "_001.png"]
    if kind == "compoundanimsprite":
        return [name + "_001.png"]
    return []


def compose_pack(folder, pack_id):
    with open(os.path.join(folder, pack_id + "Triggers.json"), encoding="utf-8") as f:
        doc = json.load(f)
    level = Level(doc)
    frames = {}
    for fn in sorted(os.listdir(folder)):
        if fn.endswith(".plist"):
            try:
                frames.update(load_frames(os.path.join(folder, fn)))
            except (KeyError, OSError, plistlib.InvalidFileException):
                pass  # particle descriptions are property lists too
    screen = Image.new("RGBA", (int(level.w), int(level.h)), (0, 0, 0, 255))
    for e in doc.get("Elements", []):
        for name in first_frames(e):
            img = frames[name]
            if e.get("Flip") == "true":
                img = img.transpose(Image.FLIP_LEFT_RIGHT)
            layer = Image.new("RGBA", screen.size)
            layer.paste(img, level.box(e, img.size)[:2])
            screen.alpha_composite(layer)
    return screen


def main(argv):
    data, out = argv[1], argv[2]
    values = [float(v) for v in argv[3:]] or [0, 3.6, 5.2, 8.5, 10]
    os.makedirs(out, exist_ok=True)
    for v in values:
        compose(data, v).save(os.path.join(out, "vov_ozaz_%04.1f.png" % v))
    packs = os.path.join(os.path.dirname(os.path.abspath(data)), "data-packs")
    for pack_id in sorted(os.listdir(packs)) if os.path.isdir(packs) else []:
        compose_pack(os.path.join(packs, pack_id), pack_id).save(
            os.path.join(out, "pack_%s.png" % pack_id))
    for root, _, files in os.walk(data):
        for fn in sorted(files):
            if fn.endswith(".plist") and "frames" in open(os.path.join(root, fn), "rb").read(4096).decode("latin-1"):
                try:
                    with open(os.path.join(root, fn), "rb") as f:
                        doc = plistlib.load(f)
                    tex = Image.open(os.path.join(root, doc["metadata"]["textureFileName"]))
                except (KeyError, OSError, plistlib.InvalidFileException):
                    continue
                card = Image.new("RGBA", tex.size, (46, 84, 120, 255))
                card.alpha_composite(tex.convert("RGBA"))
                card.thumbnail((1600, 1600))
                rel = os.path.relpath(os.path.join(root, fn), data).replace("/", "_")
                card.save(os.path.join(out, "sheet_" + rel[:-6] + ".png"))


if __name__ == "__main__":
    main(sys.argv)

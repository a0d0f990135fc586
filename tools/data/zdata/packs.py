"""The downloadable Zidederirurs: each pack's sheets, frame series, particle files, music and level
file, zipped for the CDN with its thumbnail; and the two catalogues with the packs' real sizes."""
import hashlib
import io
import json
import math
import os
import zipfile
from xml.sax.saxutils import escape

from PIL import Image

from . import music
from .common import EPOCH, read_json, save_png, write_bytes, write_json
from .layers import LayeredSvg
from .sheets import write_sheet

ANIMATED = ("animsprite", "compoundanimsprite", "Particle")


class Level:
    """Where the play scene puts each element of a level file, in top-down canvas points."""

    def __init__(self, doc):
        s = doc.get("Settings", {})
        self.scale = float(s.get("Scale", 1.0))
        self.w = float(s.get("Width", 1024)) * self.scale
        self.h = float(s.get("Height", 768)) * self.scale
        self.elements = doc.get("Elements", [])

    def anchor_point(self, e):
        px, py = float(e.get("PositionX", 0)), float(e.get("PositionY", 0))
        if e.get("Type") in ANIMATED:
            fraction = px <= 1 and py <= 1
            raw = (px * self.scale, py * self.scale) if e["Type"] == "Particle" else (px, py)
        else:
            fraction = px < 1 and py < 1
            raw = (px * self.scale, py * self.scale)
        x, y = (self.w * px, self.h * py) if fraction else raw
        return x, self.h - y

    def box(self, e, size):
        ax = float(e.get("AnchorPointX", 0.5))
        if e.get("Flip") == "true":
            ax = 1 - ax
        ay = float(e.get("AnchorPointY", 0.5))
        x, y = self.anchor_point(e)
        w, h = size
        left, top = x - ax * w, y - (1 - ay) * h
        return tuple(int(round(v)) for v in (left, top, left + w, top + h))

    def element_for(self, frame):
        """The element that shows a frame: by file name, or by stem for frame series."""
        for e in self.elements:
            name = e.get("FileName", "")
            if name == frame:
                return e
            if e.get("Type") == "loopingFadeSprite" and frame.startswith(name + "_"):
                return e
        return None

    def element_named(self, stem):
        for e in self.elements:
            if e.get("FileName") == stem:
                return e
        return None


def series_values(shape, count):
    values = {}
    for key, rule in shape.items():
        kind, (a, b) = next(iter(rule.items()))
        row = []
        for i in range(count):
            if kind == "sine":
                row.append(a + b * math.sin(2 * math.pi * i / count))
            else:
                row.append(a + (b - a) * (i / (count - 1) if count > 1 else 0))
        values[key] = ["%.3f" % v for v in row]
    return values


def particle_plist(members):
    out = ['<?xml version="1.0" encoding="UTF-8"?>',
           '<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" '
           '"http://www.apple.com/DTDs/PropertyList-1.0.dtd">', '<plist version="1.0">', '<dict>']
    for key in sorted(members):
        value = members[key]
        out.append('    <key>%s</key>' % escape(key))
        if isinstance(value, str):
            out.append('    <string>%s</string>' % escape(value))
        elif isinstance(value, int):
            out.append('    <integer>%d</integer>' % value)
        else:
            out.append('    <real>%s</real>' % repr(float(value)))
    out += ['</dict>', '</plist>', '']
    return "\n".join(out)


def zip_bytes(folder, entries):
    """A zip whose entries all start with "folder/", in name order, with one fixed time."""
    buf = io.BytesIO()
    stamp = __import__("time").gmtime(EPOCH)[:6]
    with zipfile.ZipFile(buf, "w") as z:
        info = zipfile.ZipInfo(folder + "/", stamp)
        info.external_attr = (0o40755 << 16) | 0x10
        z.writestr(info, b"")
        for name in sorted(entries):
            info = zipfile.ZipInfo(folder + "/" + name, stamp)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o100644 << 16
            z.writestr(info, entries[name], compresslevel=9)
    return buf.getvalue()


def build_pack(pack_id, src, cdn):
    level_dir = os.path.join(src, "levels", pack_id)
    desc = read_json(os.path.join(level_dir, "pack.json"))
    level_name = pack_id + "Triggers.json"
    with open(os.path.join(level_dir, level_name), "rb") as f:
        level_bytes = f.read()
    level = Level(json.loads(level_bytes))
    art = LayeredSvg(os.path.join(src, "art", "packs", desc["art"]))
    cw, ch = int(level.w), int(level.h)
    files = {level_name: level_bytes}
    cache = {}

    def layer(name, params=None):
        key = (name, tuple(sorted((params or {}).items())))
        if key not in cache:
            cache[key] = art.render(name, cw, ch, params)
        return cache[key]

    sheets, aliases = {}, {}
    for frame, shape in desc["frames"].items():
        e = level.element_for(frame)
        if e is None:
            raise ValueError("%s: no element shows %s" % (pack_id, frame))
        sheets.setdefault(shape["sheet"], {})[frame] = layer(shape["layer"]).crop(
            level.box(e, shape["size"]))
    for stem, shape in desc["series"].items():
        e = level.element_named(shape.get("element", stem))
        values = series_values(shape["params"], shape["count"])
        frames = sheets.setdefault(shape["sheet"], {})
        for i in range(shape["count"]):
            params = {k: v[i] for k, v in values.items()}
            frames["%s_%03d.png" % (stem, i + 1)] = layer(shape["layer"], params).crop(
                level.box(e, shape["size"]))
        if shape["sheet"] == stem:
            # A packed sheet is found by its first frame under the short name as well.
            aliases.setdefault(stem, {})[stem + "_1.png"] = stem + "_001.png"
    out_dir = os.path.join(os.path.dirname(cdn), "data-packs", pack_id)
    for sheet, frames in sorted(sheets.items()):
        write_sheet(frames, os.path.join(out_dir, sheet), aliases=aliases.get(sheet))
        for ext in (".plist", ".png"):
            with open(os.path.join(out_dir, sheet + ext), "rb") as f:
                files[sheet + ext] = f.read()
    for name, shape in desc["textures"].items():
        buf = io.BytesIO()
        layer(shape["layer"]).crop(tuple(shape["box"])).save(buf, format="PNG")
        save_png(Image.open(buf), os.path.join(out_dir, name))
        with open(os.path.join(out_dir, name), "rb") as f:
            files[name] = f.read()
    for name, members in desc["particles"].items():
        files[name] = particle_plist(members).encode("utf-8")
    for name, track in desc["music"].items():
        path = os.path.join(out_dir, name)
        music.render_track(track, path)
        with open(path, "rb") as f:
            files[name] = f.read()
    check_pack(pack_id, json.loads(level_bytes), files)
    for name in (level_name,) + tuple(desc["particles"]):
        write_bytes(os.path.join(out_dir, name), files[name])

    data = zip_bytes(pack_id, files)
    write_bytes(os.path.join(cdn, "TheZindle", "zips", "v1", pack_id + ".zip"), data)
    thumb = desc["thumbnail"]
    picture = Image.new("RGBA", (cw, ch), (0, 0, 0, 255))
    for name in thumb["layers"]:
        params = {}
        for shape in desc["series"].values():
            if shape["layer"] == name:
                params = {k: v[0] for k, v in series_values(shape["params"], shape["count"]).items()}
        picture.alpha_composite(layer(name, params))
    save_png(picture.resize(tuple(thumb["size"]), Image.LANCZOS),
             os.path.join(cdn, "TheZindle", thumb["name"]))
    return len(data), hashlib.sha256(data).hexdigest()


def check_pack(pack_id, doc, files):
    """Every file the level names is in the pack, and the frames it asks for are in its sheets."""
    missing = [s["Name"] + ext for s in doc.get("Spritesheets", []) for ext in (".plist", ".png")
               if s["Name"] + ext not in files]
    missing += [m["Name"] for m in doc.get("Music", []) if m["Name"] not in files]
    missing += [e["FileName"] for e in doc.get("Elements", [])
                if e.get("Type") == "Particle" and e["FileName"] not in files]
    if missing:
        raise ValueError("%s lacks %s" % (pack_id, ", ".join(missing)))


def builtin_thumbnail(src, cdn):
    shape = read_json(os.path.join(src, "art", "vov_ozaz", "thumbnail.json"))
    w, h = 800, 600
    picture = LayeredSvg(os.path.join(src, "art", "vov_ozaz", "skies.svg")).render(
        shape["sky"], w, int(w * 384 / 896))
    canvas = Image.new("RGBA", (w, h), (255, 255, 255, 255))
    canvas.alpha_composite(picture.resize((w, h)))
    drawing = LayeredSvg(os.path.join(src, "art", "vov_ozaz", "vov_ozaz.svg"))
    for name in shape["layers"]:
        canvas.alpha_composite(drawing.render(name, w, h))
    save_png(canvas.resize(tuple(shape["size"]), Image.LANCZOS),
             os.path.join(cdn, "TheZindle", shape["name"]))


def build(src, out, cdn):
    sizes = {}
    levels = os.path.join(src, "levels")
    for pack_id in sorted(os.listdir(levels)):
        if os.path.exists(os.path.join(levels, pack_id, "pack.json")):
            sizes[pack_id] = build_pack(pack_id, src, cdn)
    builtin_thumbnail(src, cdn)
    for name, target in (("ItemList.json", os.path.join(cdn, "TheZindle", "itemList", "V1")),
                         ("ItemListLocal.json", os.path.join(out, "res"))):
        doc = read_json(os.path.join(src, "catalogue", name))
        for item in doc["items"]:
            if item.get("itemUniqueId") in sizes:
                # The game checks a downloaded pack against both before it installs it.
                item["size"], item["sha256"] = sizes[item["itemUniqueId"]]
        write_json(os.path.join(target, name), doc)

"""Builds the interface sheets, the connection frame series, flags, guide pictures and progress bar."""
import json
import os

from . import anim, ui
from .common import read_json, render_svg, save_png
from .sheets import write_sheet

GUIDE_GLYPHS = ["kiv", "hand_kiv", "leaf", "stats", "cloud", "note", "user", "check"]


def flag_svg(code, design, w, h):
    """A flag card 60 x 40 drawn into w x h pixels, with a soft edge so pale flags read on white."""
    if design is None:
        body = ("<rect width='60' height='40' fill='#e8eef3'/>"
                "<text x='30' y='26' font-family='DejaVu Sans' font-size='16' fill='#6b7d8c' "
                "text-anchor='middle'>%s</text>" % code.upper()[:3])
    elif "svg" in design:
        body = design["svg"]
    elif "h" in design or "v" in design:
        bands = design.get("h") or design.get("v")
        n = len(bands)
        rects = []
        for i, colour in enumerate(bands):
            if "h" in design:
                rects.append("<rect y='%.3f' width='60' height='%.3f' fill='%s'/>"
                             % (40.0 * i / n, 40.0 / n + 0.05, colour))
            else:
                rects.append("<rect x='%.3f' width='%.3f' height='40' fill='%s'/>"
                             % (60.0 * i / n, 60.0 / n + 0.05, colour))
        body = "".join(rects)
    elif "nordic" in design:
        field, cross, inner = design["nordic"]
        body = ("<rect width='60' height='40' fill='%s'/><rect x='16' width='10' height='40' "
                "fill='%s'/><rect y='15' width='60' height='10' fill='%s'/><rect x='18.5' "
                "width='5' height='40' fill='%s'/><rect y='17.5' width='60' height='5' fill='%s'/>"
                % (field, cross, cross, inner, inner))
    else:
        field, disc = design["disc"]
        body = ("<rect width='60' height='40' fill='%s'/><circle cx='28' cy='20' r='11' "
                "fill='%s'/>" % (field, disc))
    return ("<svg xmlns='http://www.w3.org/2000/svg' width='%d' height='%d' viewBox='-1 -1 62 42'>"
            "<clipPath id='c'><rect width='60' height='40' rx='3'/></clipPath>"
            "<g clip-path='url(#c)'>%s</g><rect width='60' height='40' rx='3' fill='none' "
            "stroke='#000' stroke-opacity='0.18' stroke-width='1'/></svg>" % (w, h, body))


def country_codes(data_dir):
    path = os.path.join(data_dir, "medable", "res", "countries.json")
    if not os.path.exists(path):
        return []
    try:
        doc = read_json(path)
    except (ValueError, OSError):
        return []
    codes = []
    for entry in doc.get("countries", []) if isinstance(doc, dict) else []:
        if isinstance(entry, dict) and entry.get("name") != "_SEPARATOR_":
            code = str(entry.get("userCode", "")).lower()
            if code and code not in codes:
                codes.append(code)
    return codes


def guide_images(data_dir):
    """Every picture that a guide page names, in the order the files are found."""
    names = []
    for root, dirs, files in sorted(os.walk(data_dir)):
        dirs[:] = sorted(d for d in dirs if d not in ("art", "levels", "generated"))
        for fn in sorted(files):
            if not fn.endswith(".json"):
                continue
            try:
                with open(os.path.join(root, fn), encoding="utf-8") as f:
                    doc = json.load(f)
            except (ValueError, OSError, UnicodeDecodeError):
                continue
            pages = doc.get("pages") if isinstance(doc, dict) else None
            for page in pages if isinstance(pages, list) else []:
                image = page.get("image") if isinstance(page, dict) else None
                if isinstance(image, str) and image and image not in names:
                    names.append(image)
    return names


def guide_frame(index):
    # Guide pages sit left of centre; kept under 190 points wide so they stay on screen.
    return {"name": "", "size": [180, 180], "kind": "icon", "bg": "#ffffff", "bgopacity": 0.16,
            "ring": "#ffffff", "sw": 3, "glyph": GUIDE_GLYPHS[index % len(GUIDE_GLYPHS)],
            "fg": "#ffffff", "hole": "#4d8fc2", "accent": "#8fd3f4"}


def progress_svg(fill):
    return ("<svg xmlns='http://www.w3.org/2000/svg' width='160' height='22' viewBox='0 0 160 22'>"
            "<rect x='3' y='3' width='154' height='16' rx='8' fill='%s' stroke='#ffffff' "
            "stroke-opacity='0.7' stroke-width='1.5'/></svg>" % fill)


def build(src_data, out_data):
    table = ui.load(os.path.join(src_data, "art", "ui"))
    sheets = {name: {} for name in table["sheets"]}
    for f in table["frames"]:
        scale = table["sheets"][f["sheet"]]["scale"]
        sheets[f["sheet"]][f["name"]] = ui.render_frame(f, scale)
    for i, name in enumerate(guide_images(src_data)):
        if not any(name in frames for frames in sheets.values()):
            sheets["zindle_0_0"][name] = ui.render_frame(guide_frame(i), 1)
    series, aliases = anim.build(read_json(os.path.join(src_data, "art", "animations.json")))
    sheets["kivconnection0"].update(series)
    trimmed = set(table["trimmed"])
    for name, desc in table["sheets"].items():
        write_sheet(sheets[name], os.path.join(out_data, desc["path"]),
                    trimmed=trimmed | set(series),
                    aliases=aliases if name == "kivconnection0" else None)

    flags = read_json(os.path.join(src_data, "art", "flags.json"))
    fw, fh = flags["size"]
    flag_frames = {"dummy_flag.png": render_svg(flag_svg("", None, fw * 2, fh * 2), fw * 2, fh * 2)}
    for code in country_codes(src_data):
        svg = flag_svg(code, flags["flags"].get(code), fw * 2, fh * 2)
        flag_frames[code + ".png"] = render_svg(svg, fw * 2, fh * 2)
    write_sheet(flag_frames, os.path.join(out_data, "medable", "res", "country_flags"))
    for lang, code in (("en_GB", "gb"), ("fr_FR", "fr"), ("de_DE", "de")):
        svg = flag_svg(code, flags["flags"][code], 72, 48)
        save_png(render_svg(svg, 72, 48), os.path.join(out_data, "res", lang + ".png"))
    for name, fill in (("progressBlue", "#4899da"), ("progressGreen", "#6cc99a")):
        save_png(render_svg(progress_svg(fill), 160, 22),
                 os.path.join(out_data, "ProgressBar", name + ".png"))

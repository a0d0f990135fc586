"""Draws the interface images from the frame table (data/art/ui/frames.json) and its SVG templates."""
import math
import os

from .common import fill_template, read_json, read_text, render_svg

ART = None  # data/art/ui, set by load()
_templates = {}
_glyphs = {}


def load(art_dir):
    global ART
    ART = art_dir
    _templates.clear()
    for name in os.listdir(os.path.join(art_dir, "templates")):
        if name.endswith(".svg"):
            _templates[name[:-4]] = read_text(os.path.join(art_dir, "templates", name))
    _glyphs.clear()
    _glyphs.update(read_json(os.path.join(art_dir, "glyphs.json")))
    return read_json(os.path.join(art_dir, "frames.json"))


def glyph_svg(name, box, colours, stretch=False):
    """The glyph `name` drawn from its 100 x 100 box into box = (x, y, w, h)."""
    if not name or name == "none":
        return ""
    x, y, w, h = box
    sx, sy = w / 100.0, h / 100.0
    if not stretch:
        s = min(sx, sy)
        x += (w - 100 * s) / 2
        y += (h - 100 * s) / 2
        sx = sy = s
    params = {"fg": "#ffffff", "hole": "#4899da", "accent": "#8fd3f4"}
    params.update({k: v for k, v in colours.items() if k in params})
    body = fill_template(_glyphs[name], params)
    return '<g transform="translate(%.3f %.3f) scale(%.4f %.4f)">%s</g>' % (x, y, sx, sy, body)


def _rounded(f, w, h):
    sw = float(f.get("sw", 0 if f["kind"] == "button" else 2))
    inset = max(sw / 2.0, 0.5)
    iw, ih = w - 2 * inset, h - 2 * inset
    r = min(float(f.get("r", 8)), ih / 2.0, iw / 2.0)
    return sw, inset, iw, ih, r


def frame_svg(f):
    w, h = f["size"]
    kind = f["kind"]
    p = {"w": w, "h": h}
    if kind in ("button", "outline"):
        sw, inset, iw, ih, r = _rounded(f, w, h)
        box = f.get("glyphbox", [w / 2 - h * 0.3, h * 0.2, h * 0.6, h * 0.6])
        p.update(inset=inset, iw=iw, ih=ih, r=r, sw=sw, stroke=f.get("stroke", "none"),
                 glyph=glyph_svg(f.get("glyph"), box, f))
        if kind == "button":
            p.update(top=f["top"], bottom=f["bottom"], opacity=f.get("opacity", 1),
                     hx=inset + r * 0.35, hy=inset + 1.5, hw=max(iw - r * 0.7, 1),
                     hh=max(ih * 0.42, 1), hr=max(r * 0.8, 0.5), shine=0.14)
        else:
            p.update(fill=f.get("fill", "#ffffff"), fillopacity=f.get("fillopacity", 0))
        return fill_template(_templates[kind], p)
    if kind == "icon":
        sw = float(f.get("sw", 3))
        cr = min(w, h) / 2.0 - sw / 2.0 - 0.5
        d = cr * 2 * 0.62
        p.update(cx=w / 2, cy=h / 2, cr=cr, sw=sw, bg=f.get("bg", "none"),
                 bgopacity=f.get("bgopacity", 1), ring=f.get("ring", "none"),
                 glyph=glyph_svg(f.get("glyph"), (w / 2 - d / 2, h / 2 - d / 2, d, d), f))
        return fill_template(_templates["icon"], p)
    if kind == "glyph":
        p.update(glyph=glyph_svg(f["glyph"], (0, 0, w, h), f, f.get("stretch", False)))
        return fill_template(_templates["glyph"], p)
    if kind == "solid":
        p.update(fill=f["fill"], opacity=f.get("opacity", 1))
        return fill_template(_templates["solid"], p)
    if kind == "bar":
        p.update(top=f["top"], bottom=f["bottom"], topopacity=f["topopacity"],
                 bottomopacity=f["bottomopacity"], liney=f["liney"])
        return fill_template(_templates["bar"], p)
    if kind == "text":
        p.update(tx=w / 2, ty=h / 2 + f["fontsize"] * 0.36, font=f["font"], size=f["fontsize"],
                 weight=f["weight"], fill=f["fill"], spacing=f["spacing"], text=f["text"],
                 glyph="")
        return fill_template(_templates["text"], p)
    if kind == "background":
        extra = ""
        if f.get("logo"):
            extra = ('<text x="896" y="400" font-family="DejaVu Sans" font-size="120" '
                     'font-weight="200" fill="#ffffff" text-anchor="middle" letter-spacing="8">'
                     'the zindle</text>')
        p.update(top=f["top"], bottom=f["bottom"], hill1=f["hill1"], hill2=f["hill2"],
                 sun=f["sun"], blur=f.get("blur", 6), hillopacity=f.get("hillopacity", 1),
                 sunx=1480, suny=200, extra=extra)
        return fill_template(_templates["background"], p)
    if kind == "axis":
        labels = []
        for i in range(0, 11):
            y = h - 8 - (h - 16) * i / 10.0
            labels.append('<text x="%d" y="%.1f">%d%%</text>' % (w - 10, y + 5, i * 10))
        p.update(labels="".join(labels), linex=w - 3)
        return fill_template(_templates["axis"], p)
    if kind == "callout":
        bottom = h - 18
        p.update(right=w - 12, edge=w - 2, bodyb=bottom - 10, bottom=bottom, tip=h - 2,
                 flip=("translate(%d 0) scale(-1 1)" % w) if f["flip"] else "")
        return fill_template(_templates["callout"], p)
    if kind == "wedge":
        # A sliver pointing up from the dial centre; the charts turn it about that centre.
        cx, cy = w / 2.0, h / 2.0
        inner, outer = (0.0, w / 2.0 - 4) if f["name"] == "wedge.png" else (w * 0.395, w / 2.0 - 2)
        half = math.radians(0.75)
        pts = []
        for r, a in ((outer, -half), (outer, half), (inner, half), (inner, -half)):
            pts.append("%.3f %.3f" % (cx + r * math.sin(a), cy - r * math.cos(a)))
        p.update(path="M" + " L".join(pts) + " Z")
        return fill_template(_templates["wedge"], p)
    if kind == "light":
        p.update(color=f["color"])
        return fill_template(_templates["light"], p)
    raise ValueError("unknown frame kind " + kind)


# Backgrounds are drawn 150 units wider on every side and cut back, so their blur does not fade
# towards the picture's edges.
BLEED = 150


def render_frame(f, scale):
    w, h = f["size"]
    pw, ph = round(w * scale), round(h * scale)
    if f["kind"] != "background":
        return render_svg(frame_svg(f), pw, ph)
    bx, by = round(BLEED * pw / 1792.0), round(BLEED * ph / 768.0)
    full = render_svg(frame_svg(f), pw + 2 * bx, ph + 2 * by)
    return full.crop((bx, by, bx + pw, by + ph))

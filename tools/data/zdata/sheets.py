"""Packs named images into one sprite sheet: a PNG and its XML property list."""
import os
from xml.sax.saxutils import escape

from PIL import Image

from .common import png_bytes, write_bytes, write_text

PAD = 2


def trim(img):
    """The smallest box holding every visible pixel, with its place in the full image."""
    box = img.getchannel("A").getbbox()
    if box is None:
        box = (0, 0, 1, 1)
    return img.crop(box), box


def _shelf_pack(sizes, width):
    """Places boxes row by row, tallest first; returns positions and the used height."""
    order = sorted(range(len(sizes)), key=lambda i: (-sizes[i][1], -sizes[i][0], i))
    places = [None] * len(sizes)
    x = y = row_h = 0
    for i in order:
        w, h = sizes[i]
        if x + w + PAD > width and x > 0:
            y += row_h + PAD
            x = row_h = 0
        places[i] = (x, y)
        x += w + PAD
        row_h = max(row_h, h)
    return places, y + row_h


def pack(frames, trimmed=()):
    """frames: dict name -> RGBA image. Names in `trimmed` lose their transparent margins and
    keep their full size as sourceSize with the centre offset. Returns (sheet image, entries)."""
    names = sorted(frames)
    pieces = []
    for name in names:
        img = frames[name]
        if name in trimmed:
            cut, box = trim(img)
        else:
            cut, box = img, (0, 0, img.width, img.height)
        pieces.append((name, img.size, cut, box))
    sizes = [p[2].size for p in pieces]
    area = sum((w + PAD) * (h + PAD) for w, h in sizes)
    widest = max(w for w, _ in sizes)
    width = 256
    while width < widest or width * width < area:
        width *= 2
    places, height = _shelf_pack(sizes, width)
    # Narrow the sheet back to what the rows use, so tall series do not waste a square.
    used_w = max(px + sizes[i][0] for i, (px, _) in enumerate(places))
    sheet = Image.new("RGBA", (used_w, height), (0, 0, 0, 0))
    entries = []
    for (name, full, cut, box), (px, py) in zip(pieces, places):
        sheet.paste(cut, (px, py))
        fw, fh = full
        cx = (box[0] + box[2]) / 2.0 - fw / 2.0
        cy = fh / 2.0 - (box[1] + box[3]) / 2.0
        entries.append((name, (px, py, cut.width, cut.height), (cx, cy), full))
    return sheet, entries


def _num(v):
    return str(int(v)) if float(v).is_integer() else ("%.1f" % v)


def plist_text(entries, texture_name, size):
    out = ['<?xml version="1.0" encoding="UTF-8"?>',
           '<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" '
           '"http://www.apple.com/DTDs/PropertyList-1.0.dtd">',
           '<plist version="1.0">', '<dict>', '    <key>frames</key>', '    <dict>']
    for name, (x, y, w, h), (ox, oy), (sw, sh) in entries:
        out += ['        <key>%s</key>' % escape(name), '        <dict>',
                '            <key>frame</key>',
                '            <string>{{%d,%d},{%d,%d}}</string>' % (x, y, w, h),
                '            <key>offset</key>',
                '            <string>{%s,%s}</string>' % (_num(ox), _num(oy)),
                '            <key>rotated</key>', '            <false/>',
                '            <key>sourceSize</key>',
                '            <string>{%d,%d}</string>' % (sw, sh), '        </dict>']
    out += ['    </dict>', '    <key>metadata</key>', '    <dict>',
            '        <key>format</key>', '        <integer>2</integer>',
            '        <key>size</key>', '        <string>{%d,%d}</string>' % size,
            '        <key>textureFileName</key>',
            '        <string>%s</string>' % escape(texture_name), '    </dict>', '</dict>',
            '</plist>', '']
    return "\n".join(out)


def write_sheet(frames, path_without_ext, trimmed=(), aliases=None):
    """Writes path.png and path.plist; the plist names its texture by file name alone. An alias
    (name -> packed name) is a frame that shows the same rectangle as the packed one."""
    sheet, entries = pack(frames, trimmed)
    if aliases:
        by_name = {e[0]: e for e in entries}
        entries += [(alias,) + by_name[target][1:] for alias, target in aliases.items()]
        entries.sort(key=lambda e: e[0])
    base = os.path.basename(path_without_ext)
    write_bytes(path_without_ext + ".png", png_bytes(sheet))
    write_text(path_without_ext + ".plist", plist_text(entries, base + ".png", sheet.size))
    return sheet, entries

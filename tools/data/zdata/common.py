"""Shared helpers: reproducible file writing, SVG rendering, PNG saving."""
import hashlib
import io
import json
import os
import string
import subprocess
import zlib

from PIL import Image

# Every generated file carries this time, so archives and copies are byte for byte the same.
EPOCH = int(os.environ.get("SOURCE_DATE_EPOCH", "1700000000"))


def write_bytes(path, data):
    """Writes only when the content differs, so untouched outputs keep their times."""
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    try:
        with open(path, "rb") as f:
            if f.read() == data:
                return False
    except OSError:
        pass
    tmp = path + ".part"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)
    return True


def write_text(path, text):
    return write_bytes(path, text.encode("utf-8"))


def write_json(path, obj):
    return write_text(path, json.dumps(obj, indent=2, ensure_ascii=False) + "\n")


def png_bytes(img):
    """PNG with only the image chunks: no time, no text, no gamma, so the bytes follow the pixels."""
    img = img.convert("RGBA")
    buf = io.BytesIO()
    img.save(buf, format="PNG", compress_level=9)
    return strip_png(buf.getvalue())


def strip_png(data):
    keep = {b"IHDR", b"PLTE", b"tRNS", b"IDAT", b"IEND"}
    out = [data[:8]]
    pos = 8
    while pos < len(data):
        length = int.from_bytes(data[pos:pos + 4], "big")
        kind = data[pos + 4:pos + 8]
        if kind in keep:
            out.append(data[pos:pos + 12 + length])
        pos += 12 + length
    return b"".join(out)


def save_png(img, path):
    return write_bytes(path, png_bytes(img))


def fill_template(text, params):
    return string.Template(text).substitute({k: str(v) for k, v in params.items()})


def render_svg(svg, width, height):
    """Renders SVG text to an RGBA image of the given pixel size with rsvg-convert."""
    result = subprocess.run(
        ["rsvg-convert", "--format=png", "-w", str(int(width)), "-h", str(int(height))],
        input=svg.encode("utf-8"), capture_output=True, check=False)
    if result.returncode != 0:
        raise RuntimeError("rsvg-convert failed: " + result.stderr.decode(errors="replace")[:400])
    img = Image.open(io.BytesIO(result.stdout))
    img.load()
    return img.convert("RGBA")


def read_text(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def read_json(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def seed_of(text):
    """A stable number from a name (Python's hash() changes between runs)."""
    return zlib.crc32(text.encode("utf-8"))


def digest(data):
    return hashlib.sha256(data).hexdigest()

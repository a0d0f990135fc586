"""Copies free system fonts under the file names the program opens."""
import os

from .common import read_json, write_bytes


def build(src, out):
    table = read_json(os.path.join(src, "art", "fonts.json"))["fonts"]
    for target, source in sorted(table.items()):
        with open(source, "rb") as f:
            write_bytes(os.path.join(out, target), f.read())

"""Copies the text data that other parts of the project write (strings, help and guide pages,
countries, legal pages) into the built tree, leaving out sources that the other stages turn into
files, the development configuration and anything generated with keys."""
import os

from .common import write_bytes

SKIP = {"art", "levels", "catalogue", "config", "generated"}


def files(src):
    for root, dirs, names in os.walk(src):
        rel = os.path.relpath(root, src)
        dirs[:] = sorted(d for d in dirs if not (rel == "." and d in SKIP))
        for name in sorted(names):
            yield os.path.normpath(os.path.join(rel, name))


def build(src, out):
    for rel in files(src):
        with open(os.path.join(src, rel), "rb") as f:
            write_bytes(os.path.join(out, rel), f.read())

#!/usr/bin/env python3
"""Entry point of the data pipeline: `build.py STAGE SRC_DATA OUT_DATA [CDN_DIR] [STAMP]`."""
import os
import sys

sys.dont_write_bytecode = True  # keep the source tree free of caches
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from zdata import common  # noqa: E402


def main(argv):
    stage, src, out = argv[1], os.path.abspath(argv[2]), os.path.abspath(argv[3])
    extra = argv[4:]
    if stage == "ui":
        from zdata import uistage
        uistage.build(src, out)
    elif stage == "fonts":
        from zdata import fonts
        fonts.build(src, out)
    elif stage == "music":
        from zdata import music
        music.build(src, out)
    elif stage == "builtin":
        from zdata import builtin
        builtin.build(src, out)
    elif stage == "packs":
        from zdata import packs
        packs.build(src, out, os.path.abspath(extra.pop(0)))
    elif stage == "mirror":
        from zdata import mirror
        mirror.build(src, out)
    else:
        sys.exit("unknown stage " + stage)
    if extra:
        common.write_text(extra[0], "done\n")


if __name__ == "__main__":
    main(sys.argv)

#!/usr/bin/python3
"""Writes the print faces (assets/fonts/PrintSans*.ttf) from DejaVu Sans 2.37.

Receipts, labels and order sheets are drawn with these. They are DejaVu Sans
under a family name of their own, so that a machine with DejaVu installed
does not lend its copy (of whatever version) to our documents, and without
the TrueType hinting programs: a PDF embeds outlines and widths, and Qt
loads every embedded glyph with hinting at the em size, which ran the
hinting programs for most of a receipt's time.

    /usr/bin/python3 scripts/print-fonts.py DejaVuSans.ttf DejaVuSans-Bold.ttf

(python3-fonttools; the two files of the upstream release.)
"""
import os
import sys

from fontTools.ttLib import TTFont
from fontTools.ttLib.tables import ttProgram

FAMILY = "DejaVu Sans Zelmora"
PS_FAMILY = "DejaVuSansZelmora"
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets", "fonts")


def unhinted(font):
    for tag in ("fpgm", "prep", "cvt ", "hdmx", "LTSH", "VDMX"):
        if tag in font:
            del font[tag]
    glyf = font["glyf"]
    for name in glyf.keys():
        g = glyf[name]
        if g.isComposite():
            if hasattr(g, "program"):
                del g.program
        elif g.numberOfContours > 0:
            empty = ttProgram.Program()
            empty.fromBytecode(b"")
            g.program = empty
    maxp = font["maxp"]
    for field in ("maxSizeOfInstructions", "maxFunctionDefs", "maxInstructionDefs", "maxStackElements",
                  "maxTwilightPoints", "maxStorage"):
        setattr(maxp, field, 0)
    maxp.maxZones = 1


def renamed(font, bold):
    full = FAMILY + (" Bold" if bold else "")
    ps = PS_FAMILY + ("-Bold" if bold else "")
    names = font["name"]
    for record in names.names:
        if record.nameID in (1, 16):
            names.setName(FAMILY, record.nameID, record.platformID, record.platEncID, record.langID)
        elif record.nameID in (3, 4):
            names.setName(full, record.nameID, record.platformID, record.platEncID, record.langID)
        elif record.nameID == 6:
            names.setName(ps, record.nameID, record.platformID, record.platEncID, record.langID)
    return "PrintSans-Bold.ttf" if bold else "PrintSans.ttf"


def main(regular, bold):
    for path, is_bold in ((regular, False), (bold, True)):
        font = TTFont(path)
        if not font["name"].getDebugName(1).startswith("DejaVu Sans"):
            sys.exit(path + ": not DejaVu Sans")
        unhinted(font)
        out = os.path.join(OUT, renamed(font, is_bold))
        font.save(out)
        print("wrote", os.path.normpath(out))


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])

#!/usr/bin/env python3
"""Derives the bundled fonts that the upstream files do not provide.

1. Uzbek Cyrillic letters missing from the display and mono faces are built
   from the face's own glyphs: Қ қ and Ҳ ҳ are К к and Х х with the descender
   tail of Ц ц, Ғ ғ are Г г with a bar of the face's horizontal stroke, and the
   modifier letter ʻ reuses the left quotation mark.
2. Tabular-figure copies ("Unbounded Tabular", "Onest Tabular") whose plain
   digits are the faces' own tabular forms (their "tnum" alternates), for
   toolkits that cannot switch the feature on.

Idempotent: a glyph that is present is left alone, and the tabular copies are
made again from the (extended) faces. Needs python3-fonttools.

    python3 tools/fonts/derive_fonts.py [assets/fonts]
"""
import os
import sys

from fontTools.pens.recordingPen import DecomposingRecordingPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont

TAIL, BAR, QUOTE = "tail", "bar", "quote"

# code point -> (base code point, what is added, tail donor)
UZ_LETTERS = {
    0x049A: (0x041A, TAIL, 0x0426),  # Қ from К and the tail of Ц
    0x049B: (0x043A, TAIL, 0x0446),  # қ
    0x0492: (0x0413, BAR, None),     # Ғ from Г
    0x0493: (0x0433, BAR, None),     # ғ
    0x04B2: (0x0425, TAIL, 0x0426),  # Ҳ from Х
    0x04B3: (0x0445, TAIL, 0x0446),  # ҳ
    0x02BB: (0x2018, QUOTE, None),   # ʻ is the turned comma: the left quotation mark
}


def outline(font, glyph_name):
    pen = DecomposingRecordingPen(font.getGlyphSet())
    font.getGlyphSet()[glyph_name].draw(pen)
    return pen


def bounds(font, glyph_name):
    g = font["glyf"][glyph_name]
    g.recalcBounds(font["glyf"])
    return g.xMin, g.yMin, g.xMax, g.yMax


def rect(pen, x0, y0, x1, y1):
    # Clockwise, as TrueType outer contours run.
    pen.moveTo((x0, y0))
    pen.lineTo((x0, y1))
    pen.lineTo((x1, y1))
    pen.lineTo((x1, y0))
    pen.closePath()


def add_glyph(font, cp, name, pen, advance):
    glyph = pen.glyph()
    font["glyf"][name] = glyph
    glyph.recalcBounds(font["glyf"])
    font["hmtx"][name] = (advance, getattr(glyph, "xMin", 0))
    order = font.getGlyphOrder()
    if name not in order:
        font.setGlyphOrder(order + [name])
    for table in font["cmap"].tables:
        if table.isUnicode():
            table.cmap[cp] = name


def extend_uzbek(font):
    cmap = font.getBestCmap()
    added = []
    hyphen = cmap.get(0x2D)
    for cp, (base_cp, kind, donor_cp) in UZ_LETTERS.items():
        if cp in cmap or base_cp not in cmap:
            continue
        base = cmap[base_cp]
        name = "uni%04X" % cp
        advance = font["hmtx"][base][0]
        pen = TTGlyphPen(font.getGlyphSet())
        outline(font, base).replay(pen)
        bx0, by0, bx1, by1 = bounds(font, base)
        if kind == TAIL:
            donor = cmap.get(donor_cp)
            if not donor:
                continue
            # The donor's descender: its points below the baseline.
            coords, _, _ = font["glyf"][donor].getCoordinates(font["glyf"])
            low = [p for p in coords if p[1] < 0]
            if not low:
                continue
            width = max(x for x, _ in low) - min(x for x, _ in low)
            depth = min(y for _, y in low)
            rect(pen, bx1 - width, depth, bx1, 24)
        elif kind == BAR:
            hx0, hy0, hx1, hy1 = bounds(font, hyphen)
            thick = hy1 - hy0
            mid = (by1 - by0) * 0.47
            rect(pen, max(0, bx0 - thick * 0.45), mid - thick / 2, bx0 + (bx1 - bx0) * 0.62, mid + thick / 2)
        add_glyph(font, cp, name, pen, advance)
        added.append(chr(cp))
    return added


def tnum_map(font):
    gsub = font["GSUB"].table
    indices = set()
    for fr in gsub.FeatureList.FeatureRecord:
        if fr.FeatureTag == "tnum":
            indices.update(fr.Feature.LookupListIndex)
    mapping = {}
    for i in sorted(indices):
        lookup = gsub.LookupList.Lookup[i]
        for sub in lookup.SubTable:
            if lookup.LookupType == 7:
                sub = sub.ExtSubTable
            if hasattr(sub, "mapping"):
                mapping.update(sub.mapping)
    return mapping


def rename(font, family, style):
    names = font["name"]
    full = family if style in ("Regular", "") else "%s %s" % (family, style)
    for rec in list(names.names):
        if rec.nameID in (1, 2, 3, 4, 6, 16, 17):
            names.removeNames(nameID=rec.nameID)
    ps = full.replace(" ", "")
    for nid, value in ((1, family), (2, "Regular"), (3, ps + "-derived"), (4, full), (6, ps), (16, family), (17, style)):
        names.setName(value, nid, 3, 1, 0x409)
        names.setName(value, nid, 1, 0, 0)


def make_tabular(src, dst, family, style):
    font = TTFont(src)
    mapping = tnum_map(font)
    cmap = font.getBestCmap()
    for d in range(0x30, 0x3A):
        g = cmap.get(d)
        if g in mapping:
            for table in font["cmap"].tables:
                if table.isUnicode() and d in table.cmap:
                    table.cmap[d] = mapping[g]
    rename(font, family, style)
    font.save(dst)
    adv = {font["hmtx"][font.getBestCmap()[d]][0] for d in range(0x30, 0x3A)}
    print("%s: digits %s" % (os.path.basename(dst), sorted(adv)))


def main():
    here = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "assets", "fonts")
    for fname in ["Unbounded_600SemiBold.ttf", "Unbounded_700Bold.ttf", "JetBrainsMono-Regular.ttf", "JetBrainsMono-Medium.ttf",
                  "JetBrainsMono-SemiBold.ttf", "JetBrainsMono-Bold.ttf", "JetBrainsMono-ExtraBold.ttf",
                  "Onest_400Regular.ttf", "Onest_500Medium.ttf", "Onest_600SemiBold.ttf", "Onest_700Bold.ttf",
                  "Onest_800ExtraBold.ttf"]:
        path = os.path.join(here, fname)
        font = TTFont(path)
        added = extend_uzbek(font)
        if added:
            font.save(path)
        print("%s: added %s" % (fname, "".join(added) or "nothing"))
    make_tabular(os.path.join(here, "Unbounded_600SemiBold.ttf"), os.path.join(here, "UnboundedTabular_600SemiBold.ttf"),
                 "Unbounded Tabular", "SemiBold")
    make_tabular(os.path.join(here, "Onest_600SemiBold.ttf"), os.path.join(here, "OnestTabular_600SemiBold.ttf"),
                 "Onest Tabular", "SemiBold")
    make_tabular(os.path.join(here, "Onest_700Bold.ttf"), os.path.join(here, "OnestTabular_700Bold.ttf"),
                 "Onest Tabular", "Bold")


if __name__ == "__main__":
    main()

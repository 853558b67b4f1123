#!/usr/bin/python3
"""Checks a TrueType font against fontTools after glyphs were added from FIRST on: each added
glyph's stored box must be the box fontTools recomputes from its (transformed, nested) outline,
and its 'hmtx' left side bearing that box's left edge; the 'head' box and the 'hhea' maxima must
be those fontTools recalculates from every glyph (boxes recomputed from the outlines). Prints
"checked N" and one line per glyph or field that disagrees.

    composite_bounds.py FONT FIRST
"""
import sys

from fontTools.ttLib import TTFont

HHEA = ("advanceWidthMax", "minLeftSideBearing", "minRightSideBearing", "xMaxExtent")


def main(path, first):
    font = TTFont(path)
    glyf, hmtx = font["glyf"], font["hmtx"]
    order = font.getGlyphOrder()
    for name in order[first:]:
        glyph = glyf[name]
        if glyph.numberOfContours == 0:
            continue
        stored = (glyph.xMin, glyph.yMin, glyph.xMax, glyph.yMax)
        glyph.recalcBounds(glyf)
        computed = (glyph.xMin, glyph.yMin, glyph.xMax, glyph.yMax)
        bearing = hmtx[name][1]
        if stored != computed or bearing != computed[0]:
            print("%s stored %s computed %s side bearing %d" % (name, stored, computed, bearing))
    head, hhea = font["head"], font["hhea"]
    stored_head = (head.xMin, head.yMin, head.xMax, head.yMax)
    stored_hhea = tuple(getattr(hhea, field) for field in HHEA)
    for name in order:
        if glyf[name].numberOfContours != 0:
            glyf[name].recalcBounds(glyf)
    font["maxp"].recalc(font)
    hhea.recalc(font)
    computed_head = (head.xMin, head.yMin, head.xMax, head.yMax)
    if stored_head != computed_head:
        print("'head' box stored %s computed %s" % (stored_head, computed_head))
    for field, stored, computed in zip(HHEA, stored_hhea, (getattr(hhea, f) for f in HHEA)):
        if stored != computed:
            print("'hhea' %s stored %d computed %d" % (field, stored, computed))
    print("checked %d" % (len(order) - first))


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]))

#!/usr/bin/python3
"""Checks the glyphs from FIRST on of a TrueType font against fontTools: each glyph's stored box
must be the box fontTools recomputes from its (transformed, nested) outline, and its 'hmtx' left
side bearing that box's left edge. Prints "checked N" and one line per glyph that disagrees.

    composite_bounds.py FONT FIRST
"""
import sys

from fontTools.ttLib import TTFont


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
    print("checked %d" % (len(order) - first))


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]))

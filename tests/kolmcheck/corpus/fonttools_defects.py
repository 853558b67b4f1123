#!/usr/bin/python3
# Prints, as fontTools reads a font, the facts behind kolmcheck's known defects of the corpus:
#   boxes N           glyphs whose stored box differs from their points' bounds
#   hhea A L R E      advanceWidthMax, minLeftSideBearing, minRightSideBearing, xMaxExtent as
#                     fontTools recalculates them
#   names NAME N      name strings that 'post' holds more than once, and how often
# Usage: fonttools_defects.py FONT
import collections
import sys

from fontTools.ttLib import TTFont

font = TTFont(sys.argv[1])
glyf = font["glyf"]
off = 0
for name in font.getGlyphOrder():
    glyph = glyf[name]
    if glyph.numberOfContours <= 0:
        continue
    xs = [x for x, _ in glyph.coordinates]
    ys = [y for _, y in glyph.coordinates]
    if (min(xs), min(ys), max(xs), max(ys)) != (glyph.xMin, glyph.yMin, glyph.xMax, glyph.yMax):
        off += 1
print("boxes", off)
hhea = font["hhea"]
hhea.recalc(font)
print("hhea", hhea.advanceWidthMax, hhea.minLeftSideBearing, hhea.minRightSideBearing, hhea.xMaxExtent)
# The name strings of a format 2.0 table, as stored.
for name, count in sorted(collections.Counter(getattr(font["post"], "extraNames", [])).items()):
    if count > 1:
        print("names", name, count)

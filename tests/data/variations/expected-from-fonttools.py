#!/usr/bin/python3
# Writes fontTools' reading of the 'gvar' and 'cvar' tables of the test fonts in a plain form that
# the kolmxml variation tests compare the dumps with. Needs the Debian package fonttools; run it
# from this folder after a test font changes:  ./expected-from-fonttools.py
# Given a font file, it prints that font's 'gvar' in the same form instead (the tests' fonts made
# in code are checked so):  ./expected-from-fonttools.py FONT
#
# Form: "glyph G" (gvar only), then per tuple "tuple", one "axis A peak P from S to E" line per
# axis whose peak is not 0 (the region as fontTools infers or reads it), then "point N X Y"
# (gvar) or "value N D" (cvar) for every point or control value the tuple gives a delta.
import os
import sys
from fontTools.ttLib import TTFont

FONTS = ["TestAVAR", "TestCVARGVAROne", "TestGVAROne", "TestGVARTwo", "TestGVARThree", "TestGVARFour"]


def tuple_lines(variation, axis_tags):
    lines = ["tuple"]
    for index, tag in enumerate(axis_tags):
        start, peak, end = variation.axes.get(tag, (0.0, 0.0, 0.0))
        if peak != 0:
            lines.append("axis %d peak %f from %f to %f" % (index, peak, start, end))
    for number, delta in enumerate(variation.coordinates):
        if delta is None:
            continue
        if isinstance(delta, tuple):
            lines.append("point %d %d %d" % (number, delta[0], delta[1]))
        else:
            lines.append("value %d %d" % (number, delta))
    return lines


def gvar_lines(font, axis_tags):
    lines = []
    for glyph_index, glyph_name in enumerate(font.getGlyphOrder()):
        variations = font["gvar"].variations.get(glyph_name, [])
        if not variations:
            continue
        lines.append("glyph %d" % glyph_index)
        for variation in variations:
            lines += tuple_lines(variation, axis_tags)
    return lines


def main():
    if len(sys.argv) > 1:
        font = TTFont(sys.argv[1])
        lines = gvar_lines(font, [axis.axisTag for axis in font["fvar"].axes])
        sys.stdout.write("\n".join(lines) + "\n")
        return
    here = os.path.dirname(os.path.abspath(__file__))
    for name in FONTS:
        font = TTFont(os.path.join(here, "..", "fonts", name + ".ttf"))
        axis_tags = [axis.axisTag for axis in font["fvar"].axes]
        lines = gvar_lines(font, axis_tags)
        with open(os.path.join(here, name + ".gvar.txt"), "w") as out:
            out.write("\n".join(lines) + "\n")
        if "cvar" in font:
            lines = []
            for variation in font["cvar"].variations:
                lines += tuple_lines(variation, axis_tags)
            with open(os.path.join(here, name + ".cvar.txt"), "w") as out:
                out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()

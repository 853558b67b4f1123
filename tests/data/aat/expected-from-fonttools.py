#!/usr/bin/python3
# Writes fontTools' reading of the test fonts' 'prop' and 'kern' tables in a plain form that the
# framework's AAT table tests compare with. Needs the Debian package fonttools; run it from this
# folder after a test font changes:  ./expected-from-fonttools.py
#
# prop-sample.prop.txt: "G W" for every glyph G of prop-sample.ttf, W its property word in hex
#   (the default word, 0 here, for glyphs outside the table's lookup).
# TestKERNOne.kern.txt: "L R V" for every pair of the format-0 subtable of TestKERNOne.otf, glyph
#   numbers and the signed value.
import os
from fontTools.ttLib import TTFont

HERE = os.path.dirname(os.path.abspath(__file__))
FONTS = os.path.join(HERE, "..", "fonts")


def write(name, lines):
    with open(os.path.join(HERE, name), "w") as out:
        out.write("\n".join(lines) + "\n")


def prop_words():
    font = TTFont(os.path.join(FONTS, "prop-sample.ttf"))
    glyphs = font["prop"].table.GlyphProperties
    properties = getattr(glyphs, "Properties", None) or {}
    return ["%d %04x" % (index, properties.get(name, glyphs.DefaultProperties))
            for index, name in enumerate(font.getGlyphOrder())]


def kern_pairs():
    font = TTFont(os.path.join(FONTS, "TestKERNOne.otf"))
    subtable = font["kern"].kernTables[0]
    pairs = sorted((font.getGlyphID(left), font.getGlyphID(right), value)
                   for (left, right), value in subtable.kernTable.items())
    return ["%d %d %d" % pair for pair in pairs]


if __name__ == "__main__":
    write("prop-sample.prop.txt", prop_words())
    write("TestKERNOne.kern.txt", kern_pairs())

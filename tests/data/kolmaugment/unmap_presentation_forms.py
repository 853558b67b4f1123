#!/usr/bin/python3
"""Writes a copy of a font whose 'cmap' maps none of the Arabic presentation forms
(U+FB50-U+FDFF, U+FE70-U+FEFF): its positional glyphs stay, known by their glyph names only, as
in fonts that draw the forms without encoding them.

    python3 unmap_presentation_forms.py SOURCE COPY
"""
import sys

from fontTools.ttLib import TTFont


def presentation_form(code):
    return 0xFB50 <= code <= 0xFDFF or 0xFE70 <= code <= 0xFEFF


font = TTFont(sys.argv[1])
for subtable in font["cmap"].tables:
    if subtable.isUnicode():
        subtable.cmap = {c: g for c, g in subtable.cmap.items() if not presentation_form(c)}
font.save(sys.argv[2])
print("unmapped")

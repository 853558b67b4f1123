#!/usr/bin/env python3
"""The glyfTable element of kolmxml's 'glyf' dump (without -c or -p), written from fontTools'
reading of the font: each glyph's bytes as 'loca' places them, its header, its instructions and
its decoded points, so that the dump can be checked against an independent reader.

Usage: fonttools_glyf.py FONT
"""
import sys

from fontTools.ttLib import TTFont


def hex_bytes(data):
    return data.hex().upper()


def element(glyph_id, glyph, raw, groups):
    start = '<glyphData glyphRefID="%d"' % glyph_id
    if raw:
        start += ' nContours="%d" top="%d" left="%d" bottom="%d" right="%d"' % (
            glyph.numberOfContours, glyph.yMax, glyph.xMin, glyph.yMin, glyph.xMax)
    return start + ' data="' + ' '.join(hex_bytes(g) for g in groups if g) + '" />'


def main():
    font = TTFont(sys.argv[1])
    glyf = font['glyf']
    raw_table = font.reader['glyf']
    offsets = font['loca'].locations
    out = ['<glyfTable>\n']
    for glyph_id, name in enumerate(font.getGlyphOrder()):
        raw = raw_table[offsets[glyph_id]:offsets[glyph_id + 1]]
        glyph = glyf[name]
        contours = glyph.numberOfContours if raw else 0
        code = glyph.program.getBytecode() if contours > 0 and hasattr(glyph, 'program') else b''
        field = 10 + 2 * contours
        if code:
            end = field + 2 + len(code)
            out.append('\t' + element(glyph_id, glyph, raw, [raw[:field], raw[field:end], raw[end:]])
                       + '\n')
            out.append('\t\t<!--\t' + element(glyph_id, glyph, raw, [raw[:field] + b'\0\0' + raw[end:]])
                       + '\t-->\n')
        else:
            out.append('\t' + element(glyph_id, glyph, raw, [raw]) + '\n')
            out.append('\t\t<!-- No hints -->\n')
        if contours > 0:
            coordinates, ends, flags = glyph.getCoordinates(glyf)
            contour = 0
            for i, (x, y) in enumerate(coordinates):
                out.append('\t\t<!-- %4d (%2d) %04X ( %d, %d ) -->\n' % (i, contour, flags[i] & 1, x, y))
                if contour < len(ends) and i == ends[contour]:
                    contour += 1
    out.append('</glyfTable>\n\n')
    sys.stdout.write(''.join(out))


if __name__ == '__main__':
    main()

#!/usr/bin/python3
# Prints every embedded bitmap of a font as fontTools reads it, one line per glyph and strike:
# "ppem glyph height width bearingX bearingY advance vertical rows", where vertical is
# "vbx vby vadv" or "-" for small metrics and rows is the image as byte-aligned rows in hex.
# Usage: fonttools_bitmaps.py FONT [FACE-INDEX [STRIDE]]; with a stride only glyphs whose index
# is a multiple of it are printed.
import sys

from fontTools.ttLib import TTFont
from fontTools.ttLib.tables.E_B_D_T_ import BitAlignedBitmapMixin


def byte_aligned_rows(glyph, height, width):
    """The glyph's image as rows padded to whole bytes, most significant bit first."""
    row_bytes = (width + 7) // 8
    data = glyph.imageData
    if not isinstance(glyph, BitAlignedBitmapMixin):
        return data[: row_bytes * height]
    rows = bytearray(row_bytes * height)
    for r in range(height):
        for x in range(width):
            bit = r * width + x
            if data[bit // 8] & (0x80 >> (bit % 8)):
                rows[r * row_bytes + x // 8] |= 0x80 >> (x % 8)
    return bytes(rows)


def main():
    path = sys.argv[1]
    face = int(sys.argv[2]) if len(sys.argv) > 2 else 0
    stride = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    font = TTFont(path, fontNumber=face, lazy=True)
    location_tag = "EBLC" if "EBLC" in font else "bloc"
    data_tag = "EBDT" if location_tag == "EBLC" else "bdat"
    order = {name: i for i, name in enumerate(font.getGlyphOrder())}
    strikes = font[location_tag].strikes
    data = font[data_tag].strikeData
    out = []
    for strike, glyphs in zip(strikes, data):
        ppem = strike.bitmapSizeTable.ppemX
        # Image format 5 takes its metrics from its index subtable.
        shared = {}
        for subtable in strike.indexSubTables:
            if hasattr(subtable, "metrics"):
                shared.update((name, subtable.metrics) for name in subtable.names)
        for name, glyph in sorted(glyphs.items(), key=lambda item: order[item[0]]):
            if order[name] % stride:
                continue
            glyph.ensureDecompiled()
            m = vars(glyph).get("metrics") or shared[name]
            if hasattr(m, "horiBearingX"):
                hori = (m.height, m.width, m.horiBearingX, m.horiBearingY, m.horiAdvance)
                vert = "%d %d %d" % (m.vertBearingX, m.vertBearingY, m.vertAdvance)
            else:
                hori = (m.height, m.width, m.BearingX, m.BearingY, m.Advance)
                vert = "-"
            rows = byte_aligned_rows(glyph, m.height, m.width)
            out.append("%d %d %d %d %d %d %d %s %s" % ((ppem, order[name]) + hori + (vert, rows.hex())))
    sys.stdout.write("\n".join(out) + "\n")


main()

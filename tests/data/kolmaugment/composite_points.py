#!/usr/bin/python3
"""Checks that a composite glyph's outline, as fontTools flattens it, is its pieces' own outlines
scaled (a negative scale flips) and moved as given. Prints "same" or what differs.

    composite_points.py FONT GLYPH PIECE:DX:DY:XSCALE:YSCALE...
"""
import sys

from fontTools.ttLib import TTFont


def main(path, name, pieces):
    font = TTFont(path)
    glyf = font["glyf"]
    coordinates, _, _ = glyf[name].getCoordinates(glyf)
    expected = []
    for piece in pieces:
        glyph, dx, dy, sx, sy = piece.split(":")
        points, _, _ = glyf[glyph].getCoordinates(glyf)
        expected += [(round(x * float(sx)) + int(dx), round(y * float(sy)) + int(dy))
                     for x, y in points]
    got = [(round(x), round(y)) for x, y in coordinates]
    if got == expected:
        print("same")
    else:
        print("differ: %d points, %d expected; first difference at %s" % (
            len(got), len(expected),
            next((i for i, (a, b) in enumerate(zip(got, expected)) if a != b), min(len(got), len(expected)))))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], sys.argv[3:])

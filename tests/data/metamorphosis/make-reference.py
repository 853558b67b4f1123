#!/usr/bin/python3
# Writes, for each font given, fontTools' reading of its 'morx' table as the text the kolmxml
# tests compare the dump with: per subtable its type, the glyphs of every class from 4 up, and
# for noncontextual subtables each glyph's replacement. Needs Debian's python3-fonttools.
#   tests/data/metamorphosis/make-reference.py tests/data/fonts/TestMORX*.ttf ... 
# writes tests/data/metamorphosis/NAME.reference.txt beside this script.
import os
import sys

from fontTools.ttLib import TTFont

KINDS = {"Rearrangement": 0, "Contextual": 1, "Ligature": 2, "Noncontextual": 4, "Insertion": 5}


def reference(path):
    font = TTFont(path)
    gid = font.getGlyphID
    lines = []
    for c, chain in enumerate(font["morx"].table.MorphChain):
        for s, subtable in enumerate(chain.MorphSubtable):
            kind = KINDS.get(subtable.SubStruct.__class__.__name__.replace("Morph", ""), subtable.MorphType)
            lines.append(f"chain {c} subtable {s} type {kind}")
            state = getattr(subtable.SubStruct, "StateTable", None)
            if state is not None:
                classes = {}
                for name, value in state.GlyphClasses.items():
                    if value >= 4:
                        classes.setdefault(value, []).append(gid(name))
                for value in sorted(classes):
                    lines.append(f"class {value}: " + " ".join(str(g) for g in sorted(classes[value])))
            mapping = getattr(subtable.SubStruct, "Substitution", None)
            if mapping is not None:
                for glyph, value in sorted((gid(k), gid(v)) for k, v in mapping.items()):
                    lines.append(f"glyph {glyph} -> {value}")
    return "\n".join(lines) + "\n"


here = os.path.dirname(os.path.abspath(__file__))
for path in sys.argv[1:]:
    name = os.path.splitext(os.path.basename(path))[0]
    with open(os.path.join(here, name + ".reference.txt"), "w") as out:
        out.write(reference(path))

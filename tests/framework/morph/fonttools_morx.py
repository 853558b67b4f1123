#!/usr/bin/python3
# fontTools' reading of a font's 'morx' table, one line per chain, feature entry and subtable,
# in the form the metamorphosis model's test writes: the chain header, each feature entry, and
# each subtable's length, type, text direction, processing order and sub-feature flags, with the
# number of state rows (those between the state array and the entry table) for the state-table
# kinds. Needs Debian's python3-fonttools.
#   fonttools_morx.py FONT
import sys

from fontTools.ttLib import TTFont

font = TTFont(sys.argv[1])
for c, chain in enumerate(font["morx"].table.MorphChain):
    print(f"chain {c} flags 0x{chain.DefaultFlags:08X} length {chain.StructLength} "
          f"features {len(chain.MorphFeature)} subtables {len(chain.MorphSubtable)}")
    for feature in chain.MorphFeature:
        print(f"  feature {feature.FeatureType} {feature.FeatureSetting} "
              f"0x{feature.EnableFlags:08X} 0x{feature.DisableFlags:08X}")
    for s, subtable in enumerate(chain.MorphSubtable):
        line = (f"  subtable {s} length {subtable.StructLength} type {subtable.MorphType} "
                f"{subtable.TextDirection} {subtable.ProcessingOrder} flags 0x{subtable.SubFeatureFlags:08X}")
        state = getattr(subtable.SubStruct, "StateTable", None)
        if state is not None:
            line += f" states {len(state.States)}"
        print(line)

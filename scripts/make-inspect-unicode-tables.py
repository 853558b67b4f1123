#!/usr/bin/python3
"""Writes kolminspect/Sources/UnicodeTables.cpp, the coverage analyser's built-in Unicode 3.2
data: eight constant tables, each with its end marker.

Run at development time only; its output is committed. It needs /usr/bin/python3 with Debian's
python3-fonttools (the Adobe Glyph List 2.0 and the ITC Zapf Dingbats glyph list in fontTools.agl)
and Debian's unicode-data (BidiMirroring.txt, for the mirror partners, which Python's unicodedata
lacks). Character data comes from Python's unicodedata.ucd_3_2_0.

    /usr/bin/python3 scripts/make-inspect-unicode-tables.py [OUTPUT]

Without OUTPUT the source goes to standard output.
"""
import sys
import unicodedata

from fontTools import agl

UCD = unicodedata.ucd_3_2_0
BIDI_MIRRORING = "/usr/share/unicode/BidiMirroring.txt"
NO_CHAR = 0xFFFF
MAX_PIECES = 10

# The named decompositions: glyph names of composed glyphs that no single character stands for,
# with kind (1 full, 0 partial), direction (0 left to right, 1 right to left) and pieces.
NAMED_LATIN = [
    ("e_circumflex_macron", 1, 0, "0065 0302 0304"),
    ("E_circumflex_macron", 1, 0, "0045 0302 0304"),
    ("e_circumflex_caron", 1, 0, "0065 0302 030C"),
    ("E_circumflex_caron", 1, 0, "0045 0302 030C"),
    ("e_circumflex_macron", 0, 0, "00EA 0304"),
    ("E_circumflex_macron", 0, 0, "00CA 0304"),
    ("e_circumflex_caron", 0, 0, "00EA 030C"),
    ("E_circumflex_caron", 0, 0, "00CA 030C"),
    ("Mgrave", 0, 0, "004D 0300"),
    ("mgrave", 0, 0, "006D 0300"),
    ("Rbreve", 0, 0, "0052 0306"),
    ("rbreve", 0, 0, "0072 0306"),
    ("Uhornbreve", 0, 0, "0055 031B 0306"),
    ("uhornbreve", 0, 0, "0075 031B 0306"),
    ("Uhornbreve", 0, 0, "01AF 0306"),
    ("uhornbreve", 0, 0, "01B0 0306"),
]
# Hebrew letters with points, all full and right to left.
NAMED_HEBREW = """
dalethatafpatahhebrew 05D3 05B2; dalethatafsegolhebrew 05D3 05B1; dalethiriqhebrew 05D3 05B4;
daletholamhebrew 05D3 05B9; daletpatahhebrew 05D3 05B7; daletqamatshebrew 05D3 05B8;
daletqubutshebrew 05D3 05BB; daletsegolhebrew 05D3 05B6; daletshevahebrew 05D3 05B0;
dalettserehebrew 05D3 05B5; finalkafqamatshebrew 05DA 05B8; finalkafshevahebrew 05DA 05B0;
lamedholamhebrew 05DC 05B9; lamedholamdageshhebrew 05DC 05B9 05BC;
lamedholamdageshhebrew 05DC 05BC 05B9; qofhatafpatahhebrew 05E7 05B2;
qofhatafsegolhebrew 05E7 05B1; qofhiriqhebrew 05E7 05B4; qofholamhebrew 05E7 05B9;
qofpatahhebrew 05E7 05B7; qofqamatshebrew 05E7 05B8; qofqubutshebrew 05E7 05BB;
qofsegolhebrew 05E7 05B6; qofshevahebrew 05E7 05B0; qoftserehebrew 05E7 05B5;
reshhatafpatahhebrew 05E8 05B2; reshhatafsegolhebrew 05E8 05B1; reshhiriqhebrew 05E8 05B4;
reshholamhebrew 05E8 05B9; reshpatahhebrew 05E8 05B7; reshqamatshebrew 05E8 05B8;
reshqubutshebrew 05E8 05BB; reshsegolhebrew 05E8 05B6; reshshevahebrew 05E8 05B0;
reshtserehebrew 05E8 05B5"""

# Characters the Adobe Glyph List names that get no name here: its private-use small capitals,
# old-style figures, superiors and bracket pieces, and characters whose list names are poor.
NAME_EXCLUDED_RANGES = [
    (0xF6BE, 0xF7FF), (0xF8E5, 0xF8FE), (0x0218, 0x0219), (0x06C1, 0x06C1), (0x06D5, 0x06D5),
    (0x200D, 0x200F), (0x2024, 0x2024), (0x202C, 0x202E), (0x2111, 0x2111), (0x2118, 0x2118),
    (0x211C, 0x211C), (0x211E, 0x211E), (0x2135, 0x2135), (0x21D1, 0x21D1), (0x21D3, 0x21D3),
    (0x2205, 0x2205), (0x2217, 0x2217), (0x22C5, 0x22C5), (0x2329, 0x232A), (0x2500, 0x2500),
    (0x2502, 0x2502), (0x250C, 0x250C), (0x2510, 0x2510), (0x2514, 0x2514), (0x2518, 0x2518),
    (0x251C, 0x251C), (0x2524, 0x2524), (0x252C, 0x252C), (0x2534, 0x2534), (0x253C, 0x253C),
    (0x2550, 0x256C), (0x2580, 0x2580), (0x2584, 0x2584), (0x2588, 0x2588), (0x258C, 0x258C),
    (0x2590, 0x2590), (0xFBA7, 0xFBA9),
]
# The program's own names.
OWN_NAMES = {
    0x0000: ".null", 0x2003: "emspace", 0x2011: "nonbreakinghyphen",
    0x20DD: "circleenclosingcmb", 0x217F: "thousandroman", 0x222D: "tripleintegral",
    0x22EF: "ellipsisaltone", 0x24EA: "zerocircle", 0x25A2: "whitesquarerounded",
    0x2600: "blacksunwithrays", 0x2601: "cloud", 0x2602: "umbrella", 0x2603: "snowman",
    0x301F: "quotedblprimebase", 0x3241: "ideographicrestparen", 0x3291: "ideographstockcircle",
    0x3292: "ideographhavecircle", 0x3293: "ideographsocietycircle",
    0x32AA: "ideographreligioncircle", 0x32AB: "ideographstudycircle",
    0x32AC: "ideographsupervisecircle", 0x32AD: "ideographenterprisecircle",
    0x32AE: "ideographresourcecircle", 0x32AF: "ideographalliancecircle",
    0x32B0: "ideographnightcircle", 0x33CC: "insquare", 0xFFE2: "logicalnotmonospace",
    0xFFE4: "brokenbarmonospace",
}
# List names moved from private-use or other values to the standard characters they show.
MOVED_NAMES = {
    0x0262: "Gsmall", 0x026A: "Ismall", 0x0274: "Nsmall", 0x0276: "OEsmall", 0x0280: "Rsmall",
    0x028F: "Ysmall", 0x0299: "Bsmall", 0x029C: "Hsmall", 0x029F: "Lsmall",
    0x02B3: "rsuperior", 0x02E1: "lsuperior", 0x02E2: "ssuperior", 0x0326: "commaaccent",
    0x207B: "hyphensuperior", 0x208B: "hypheninferior", 0x20A8: "rupiah", 0x22A5: "orthogonal",
    0x2609: "sun", 0xFE56: "questionsmall", 0xFE57: "exclamsmall", 0xFE60: "ampersandsmall",
}
# Spacing accents and modifier letters with the combining marks they resemble (a, b).
ACCENT_CLONES = """
00A8-0308 00AF-0304 00B4-0301 00B8-0327 02D8-0306 02D9-0307 02DA-030A 02DB-0328 02DC-0303
02DD-030B 0300-0060 0300-02CB 0301-0027 0301-00B4 0301-02B9 0301-02CA 0301-0384 0302-005E
0302-02C6 0303-007E 0303-02DC 0304-00AF 0304-02C9 0305-00AF 0306-02D8 0307-02D9 0308-00A8
0309-02C0 030A-00B0 030A-02DA 030B-0022 030B-02BA 030B-02DD 030C-02C7 030D-02C8 030E-0022
0310-0901 0312-02BB 0313-02BC 0313-0486 0313-055A 0314-02BD 0314-0485 0314-0559 0315-02BC
031C-02D5 031D-02D4 031E-02D5 031F-02D6 0320-02D7 0321-02B2 0323-02D4 0324-02B1 0327-00B8
0328-02DB 0329-02CC 032B-02B7 0331-005F 0331-02CD 0332-005F 0333-0347 0333-2017 033E-0484
0345-037A 0345-0399 0346-20E9 037A-0345 0384-0301 03A3-03F9 03F9-03A3 1FBD-0313 1FBF-0313
1FC0-0342 1FFE-0314 2017-0333 203E-0305 3099-309B 309A-309C 309B-3099 309C-309A"""


def all_characters():
    return (chr(c) for c in range(0x110000))


def utf16(value):
    if value <= 0xFFFF:
        return [value]
    value -= 0x10000
    return [0xD800 + (value >> 10), 0xDC00 + (value & 0x3FF)]


def canonical_mapping(ch):
    """The canonical decomposition of ch as code points, or None."""
    text = UCD.decomposition(ch)
    if not text or text.startswith("<"):
        return None
    return [int(part, 16) for part in text.split()]


def compat_mapping(ch):
    text = UCD.decomposition(ch)
    if not text.startswith("<compat> "):
        return None
    return [int(part, 16) for part in text.split()[1:]]


def pieces_text(pieces):
    padded = list(pieces) + [NO_CHAR] * (MAX_PIECES - len(pieces))
    return ", ".join("0x%04X" % p for p in padded)


def combining_classes():
    return [(ord(ch), UCD.combining(ch)) for ch in all_characters() if UCD.combining(ch)]


def canonical_decompositions():
    rows = []
    for ch in all_characters():
        mapping = canonical_mapping(ch)
        if mapping and len(mapping) == 2:
            pieces = [unit for value in mapping for unit in utf16(value)]
            rows.append((ord(ch), pieces))
    return rows


def named_decompositions():
    rows = [(name, kind, direction, [int(p, 16) for p in pieces.split()])
            for name, kind, direction, pieces in NAMED_LATIN]
    for item in NAMED_HEBREW.split(";"):
        name, *pieces = item.split()
        rows.append((name, 1, 1, [int(p, 16) for p in pieces]))
    return rows


def adobe_single_names():
    """Character -> the list's names for it, in list order, for names of one character."""
    names = {}
    for line in agl._aglText.splitlines():
        if not line or line.startswith("#"):
            continue
        name, values = line.split(";")
        values = values.split()
        if len(values) == 1:
            names.setdefault(int(values[0], 16), []).append(name)
    return names


def preferred_adobe_name(value, names):
    """One of the list's names, never an afii name: the one the Adobe Glyph List For New Fonts
    gives, else the longest (the spelled-out form: nonbreakingspace, not nbspace), else the
    first of equal length."""
    usable = [name for name in names if not name.startswith("afii")]
    if not usable:
        return None
    if agl.UV2AGL.get(value) in usable:
        return agl.UV2AGL[value]
    return max(usable, key=len)


def zapf_dingbats():
    """Character -> name from the ITC Zapf Dingbats glyph list: name aN is entry N."""
    return {ord(ch): "a%d" % n for n, ch in enumerate(agl._AGL_ZAPF_DINGBATS) if ch != " "}


def glyph_names(counts):
    excluded = lambda value: any(first <= value <= last for first, last in NAME_EXCLUDED_RANGES)
    table = {}
    adobe = adobe_single_names()
    counts["listed"] = len(adobe)
    counts["excluded"] = sum(1 for value in adobe if excluded(value))
    for value, names in adobe.items():
        name = preferred_adobe_name(value, names)
        if name and not excluded(value):
            table[value] = name
    counts["adobe"] = len(table)
    counts["own"] = sum(1 for value in OWN_NAMES if value not in table)
    counts["moved"] = sum(1 for value in MOVED_NAMES
                          if value not in table and value not in OWN_NAMES)
    table.update(OWN_NAMES)
    table.update(MOVED_NAMES)
    counts["before dingbats"] = len(table)
    dingbats = zapf_dingbats()
    counts["dingbat list"] = len(dingbats)
    new = {value: name for value, name in dingbats.items() if value not in table}
    counts["dingbats"] = len(new)
    table.update(new)
    return sorted(table.items())


# Pairs of characters mirrored in Unicode 3.2 that BidiMirroring.txt gained in later versions.
LATER_MIRROR_PAIRS = """
2220-29A3 2221-299B 2222-29A0 2224-2AEE 2245-224C 22B8-27DC 29A4-29A5 29A8-29A9 29AA-29AB
29AC-29AD 29AE-29AF 29E8-29E9 2A7B-2A7C 2A85-2A86 2A87-2A88 2A89-2A8A 2A8D-2A8E 2A8F-2A90
2A9D-2A9E 2A9F-2AA0 2AB1-2AB2 2AB5-2AB6 2AB7-2AB8 2AB9-2ABA 2AC7-2AC8 2AC9-2ACA 2ACB-2ACC"""


def mirror_pairs():
    """Both orders of every pair of BidiMirroring.txt as it stood in Unicode 3.2."""
    later = set()
    for item in LATER_MIRROR_PAIRS.split():
        a, b = (int(part, 16) for part in item.split("-"))
        later |= {(a, b), (b, a)}
    pairs = []
    with open(BIDI_MIRRORING, encoding="utf-8") as f:
        for line in f:
            line = line.split("#")[0].strip()
            if not line:
                continue
            a, b = (int(part, 16) for part in line.split(";"))
            if UCD.mirrored(chr(a)) and UCD.mirrored(chr(b)) and (a, b) not in later:
                pairs.append((a, b))
    return sorted(pairs)


def unpaired_mirrored(pairs):
    paired = {a for a, _ in pairs}
    return [ord(ch) for ch in all_characters() if UCD.mirrored(ch) and ord(ch) not in paired]


def right_to_left():
    return [ord(ch) for ch in all_characters() if UCD.bidirectional(ch) in ("R", "AL")]


def clone_pairs(counts):
    rows = []
    singles = 0
    for ch in all_characters():
        mapping = canonical_mapping(ch)
        # Combining marks (U+0340, U+0341, U+0343) are not glyphs another character can share;
        # unified ideographs above U+FFFF would need a supplementary glyph lookup.
        if mapping and len(mapping) == 1 and not UCD.combining(ch) and mapping[0] <= 0xFFFF:
            rows += [(ord(ch), mapping[0]), (mapping[0], ord(ch))]
            singles += 1
    counts["singleton"] = singles
    compat = 0
    for ch in all_characters():
        mapping = compat_mapping(ch)
        if mapping and len(mapping) == 1:
            rows += [(ord(ch), mapping[0]), (mapping[0], ord(ch))]
            compat += 1
    counts["compat"] = compat
    for item in ACCENT_CLONES.split():
        a, b = (int(part, 16) for part in item.split("-"))
        rows.append((a, b))
    return rows


def check(name, actual, expected):
    if actual != expected:
        sys.exit("%s: %d entries, expected %d" % (name, actual, expected))


def render():
    counts = {}
    classes = combining_classes()
    canonical = canonical_decompositions()
    named = named_decompositions()
    names = glyph_names(counts)
    pairs = mirror_pairs()
    unpaired = unpaired_mirrored(pairs)
    rtl = right_to_left()
    clones = clone_pairs(counts)
    check("combining classes", len(classes), 327)
    check("canonical decompositions", len(canonical), 1002)
    check("named decompositions", len(named), 51)
    check("mirror pairs", len(pairs), 318)
    check("unpaired mirrored", len(unpaired), 174)
    check("right to left", len(rtl), 1044)
    check("clone pairs", len(clones), 2436)

    out = []
    emit = out.append
    emit("// The coverage analyser's built-in Unicode 3.2 data. Generated by")
    emit("// scripts/make-inspect-unicode-tables.py; do not edit by hand: run the script.")
    emit('#include "UnicodeTables.h"')
    emit("")
    emit("namespace kolminspect {")
    emit("")
    emit("// Every character with a non-zero canonical combining class in Unicode %s"
         % UCD.unidata_version)
    emit("// (UnicodeData.txt field 3, through Python's unicodedata.ucd_3_2_0).")
    emit("const CombiningClassEntry kCombiningClasses[] = {")
    for value, cls in classes:
        emit("    {0x%04X, %d}," % (value, cls))
    emit("    {0xFFFF, 0},")
    emit("};")
    emit("")
    emit("// Every canonical decomposition of Unicode %s that maps to two characters, one level"
         % UCD.unidata_version)
    emit("// deep, as UTF-16 pieces (UnicodeData.txt field 5 without a tag). Singleton")
    emit("// mappings and the Hangul syllables are left out.")
    emit("const CanonicalDecompositionEntry kCanonicalDecompositions[] = {")
    for value, pieces in canonical:
        emit("    {0x%04X, {%s}}," % (value, pieces_text(pieces)))
    emit("    {0xFFFF, {%s}}," % pieces_text([]))
    emit("};")
    emit("")
    emit("// Composed glyphs known by name only (the program's own list): name, kind (1 full,")
    emit("// 0 partial), direction (0 left to right, 1 right to left), pieces.")
    emit("const NamedDecompositionEntry kNamedDecompositions[] = {")
    for name, kind, direction, pieces in named:
        emit('    {"%s", %d, %d, {%s}},' % (name, kind, direction, pieces_text(pieces)))
    emit("    {nullptr, 0, 0, {%s}}," % pieces_text([]))
    emit("};")
    emit("")
    emit("// The name a proposed glyph for a character gets: the Adobe Glyph List %s"
         % agl_version())
    emit("// (fontTools.agl, Debian's python3-fonttools) turned around, one name per character,")
    emit("// never an afii name; less the characters whose list names are left out; with the")
    emit("// program's own names and list names moved to standard characters; then the ITC Zapf")
    emit("// Dingbats glyph list (fontTools.agl) for the characters still without a name.")
    emit("// Entries from each source: %d characters in the list, %d of them left out, %d from the"
         % (counts["listed"], counts["excluded"], counts["adobe"]))
    emit("// list, %d own names, %d moved names (%d before the dingbats), %d dingbat names of the"
         % (counts["own"], counts["moved"], counts["before dingbats"], counts["dingbats"]))
    emit("// %d the dingbat list gives. %d in all."
         % (counts["dingbat list"], len(names)))
    emit("const GlyphNameEntry kUnicodeGlyphNames[] = {")
    for value, name in names:
        emit('    {0x%04X, "%s"},' % (value, name))
    emit("    {0xFFFF, nullptr},")
    emit("};")
    emit("")
    emit("// Mirror partners: the pairs of BidiMirroring.txt (Debian's unicode-data) whose two")
    emit("// characters both have the Bidi_Mirrored property in Unicode %s, in both orders, less"
         % UCD.unidata_version)
    emit("// the pairs the file gained after that version.")
    emit("const MirrorPairEntry kMirrorPairs[] = {")
    for a, b in pairs:
        emit("    {0x%04X, 0x%04X}," % (a, b))
    emit("    {0xFFFF, 0xFFFF},")
    emit("};")
    emit("")
    emit("// The characters with the Bidi_Mirrored property in Unicode %s that have no partner"
         % UCD.unidata_version)
    emit("// above.")
    emit("const uint32_t kUnpairedMirrored[] = {")
    emit_values(emit, unpaired)
    emit("};")
    emit("")
    emit("// The characters whose bidirectional category is R or AL in Unicode %s."
         % UCD.unidata_version)
    emit("const uint32_t kRightToLeft[] = {")
    emit_values(emit, rtl)
    emit("};")
    emit("")
    emit("// Characters that may share one glyph, (a, b): the %d singleton canonical decompositions"
         % counts["singleton"])
    emit("// of Unicode %s but combining marks and ideographs above U+FFFF, both orders; the %d"
         % (UCD.unidata_version, counts["compat"]))
    emit("// one-character <compat> decompositions, both orders; spacing accents and modifier")
    emit("// letters with the combining marks they resemble (the program's own list).")
    emit("const ClonePairEntry kClonePairs[] = {")
    for a, b in clones:
        emit("    {0x%04X, 0x%04X}," % (a, b))
    emit("    {0xFFFF, 0xFFFF},")
    emit("};")
    emit("")
    emit("}  // namespace kolminspect")
    return "\n".join(out) + "\n"


def emit_values(emit, values):
    values = list(values) + [NO_CHAR]
    for start in range(0, len(values), 8):
        emit("    " + " ".join("0x%04X," % v for v in values[start:start + 8]))


def agl_version():
    for line in agl._aglText.splitlines():
        if line.startswith("# Table version:"):
            return line.split(":", 1)[1].strip()
    return "(unknown version)"


def main():
    text = render()
    if len(sys.argv) > 1:
        with open(sys.argv[1], "w", encoding="utf-8") as f:
            f.write(text)
    else:
        sys.stdout.write(text)


if __name__ == "__main__":
    main()

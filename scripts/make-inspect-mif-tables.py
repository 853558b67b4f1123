#!/usr/bin/python3
"""Writes two of the coverage analyser's generated sources:

- kolminspect/Sources/MagicMIFTables.cpp: the built-in universal Morph Input File table, made from
  the Unicode 3.2 decompositions and their compatibility tags (Python's unicodedata.ucd_3_2_0),
  and the parts of the Arabic joining table: the letters classed by Unicode's joining data
  (Debian unicode-data's ArabicShaping.txt, with UnicodeData.txt for the characters it leaves to
  its rule) with their presentation forms from the Unicode 3.2 decompositions, the transparent
  characters and the join-causing ones;
- kolminspect/Sources/UnicodeBlocks.cpp: the blocks of Unicode 4.0, from Debian unicode-data's
  Blocks.txt and DerivedAge.txt (a block is kept when Unicode 4.0 assigned a character in it),
  with the names Unicode 4.0 gave them.

Run at development time only with /usr/bin/python3 (the pyenv one lacks ucd_3_2_0); the output
is committed.

    /usr/bin/python3 scripts/make-inspect-mif-tables.py SOURCE_FOLDER
"""
import os
import sys
import unicodedata

UCD = unicodedata.ucd_3_2_0
BLOCKS = "/usr/share/unicode/Blocks.txt"
ARABIC_SHAPING = "/usr/share/unicode/ArabicShaping.txt"
UNICODE_DATA = "/usr/share/unicode/UnicodeData.txt"
DERIVED_AGE = "/usr/share/unicode/DerivedAge.txt"
ALL = range(0x110000)


def u(value):
    return "U+%04X" % value


def decomposition(c):
    """(tag or None, [components]) of a character's single-level decomposition."""
    text = UCD.decomposition(chr(c))
    if not text:
        return None, []
    parts = text.split()
    tag = None
    if parts[0].startswith("<"):
        tag = parts.pop(0)[1:-1]
    return tag, [int(p, 16) for p in parts]


def tagged(tag, first=0, last=0x10FFFF):
    """(character, components) of every character with that tag, in code order."""
    out = []
    for c in range(first, last + 1):
        t, parts = decomposition(c)
        if t == tag and parts:
            out.append((c, parts))
    return out


def header(kind, name, namecode, setting, settingcode, default, orientation, forward, exclusive):
    return ["Type\t%s" % kind, "Name\t%s" % name, "Namecode\t%d" % namecode,
            "Setting\t%s" % setting, "Settingcode\t%d" % settingcode, "Default\t%s" % default,
            "Orientation\t%s" % orientation, "Forward\t%s" % forward, "Exclusive\t%s" % exclusive,
            ""]


def first_of_each(pairs, key):
    """The pairs whose key was not seen before (a glyph is substituted or formed only once)."""
    seen, out = set(), []
    for pair in pairs:
        k = key(pair)
        if k not in seen:
            seen.add(k)
            out.append(pair)
    return out


def ligatures(entries):
    entries = first_of_each(entries, lambda e: tuple(e[1]))
    return ["\t%s\t%s" % (u(c), " ".join(u(p) for p in parts)) for c, parts in entries]


def substitutions(entries):
    entries = first_of_each([(parts[0], c) for c, parts in entries if len(parts) == 1],
                            lambda e: e[0])
    return ["%s\t%s" % (u(plain), u(form)) for plain, form in entries]


def is_mark(c):
    return UCD.combining(chr(c)) != 0 or UCD.category(chr(c)) == "Mn"


ARABIC_PRESENTATION = [(0xFB50, 0xFDFF), (0xFE70, 0xFEFF)]
ARABIC_MARKS = list(range(0x064B, 0x0656)) + [0x0670]


def arabic_ligatures():
    """Arabic presentation-form ligatures (two or more components): letters only, and those
    with marks; isolated forms first, so that each component sequence keeps one ligature."""
    plain, with_marks = [], []
    for tag in ("isolated", "final", "initial", "medial"):
        for first, last in ARABIC_PRESENTATION:
            for c, parts in tagged(tag, first, last):
                if len(parts) < 2:
                    continue
                (with_marks if any(is_mark(p) for p in parts) else plain).append((c, parts))
    return plain, with_marks


def universal():
    lines = []
    # 1: private-use composites. No public source says how they are composed, so the subtable
    # has no entries; its header stays so that the table keeps its shape.
    lines += header("LigatureList", "NULL", 27, "NULL", 0, "yes", "HV", "yes", "no")
    lines += ["// Private-use composites U+F883..U+F8FE: no public source gives their components,",
              "// so this subtable has no entries.", "List", ""]
    # 2, 3: Arabic ligatures of letters (marks ignored between them), and with marks. They are
    # positional forms: formed here, before the joining forms are chosen, a ligature would stand
    # whatever its neighbours join, so these subtables keep their headers but no entries, and the
    # Arabic script section of the Morph Input File forms them from the joining forms instead.
    lines += header("LigatureList", "NULL", 2, "NULL", 2, "yes", "H", "no", "yes")
    lines += ["Ignore"] + ["\t%s" % u(m) for m in ARABIC_MARKS]
    lines += ["// Arabic presentation-form ligatures: formed from the joining forms in the Arabic",
              "// script section, so that each joins as its neighbours do.", "List", ""]
    lines += header("LigatureList", "NULL", 2, "NULL", 2, "yes", "H", "no", "yes")
    lines += ["// Arabic ligatures with marks: formed from the joining forms in the Arabic script",
              "// section.", "List", ""]
    circled = tagged("circle")
    # 4, 5: circled numbers and syllables, and circled forms.
    lines += header("LigatureList", "Unicode Annotations", 24, "Circle Annotations", 3, "no",
                    "HV", "yes", "yes")
    lines += ["List"] + ligatures([e for e in circled if len(e[1]) > 1]) + [""]
    lines += header("Noncontextual", "Unicode Annotations", 24, "Circle Annotations", 3, "no",
                    "HV", "yes", "yes")
    lines += substitutions(circled) + [""]
    # 6: canonical compositions of two characters, left to right; then those of right-to-left
    # letters in a list of their own that says Forward no: taken in descending layout order, a
    # right-to-left run is taken in the order of its characters, so that a mark meets its own
    # base and not the letter after it.
    canonical = [(c, parts) for c in range(0x00C0, 0xFB4F)
                 for t, parts in [decomposition(c)] if t is None and len(parts) == 2]
    right_to_left = [e for e in canonical if UCD.bidirectional(chr(e[0])) in ("R", "AL")]
    lines += header("LigatureList", "NULL", 27, "NULL", 0, "yes", "HV", "yes", "no")
    lines += ["List"] + ligatures([e for e in canonical if e not in right_to_left]) + [""]
    lines += header("LigatureList", "NULL", 27, "NULL", 0, "yes", "HV", "no", "no")
    lines += ["List"] + ligatures(right_to_left) + [""]
    # 7: vulgar fractions.
    lines += header("LigatureList", "NULL", 11, "NULL", 1, "yes", "HV", "yes", "yes")
    lines += ["List"] + ligatures(tagged("fraction")) + [""]
    # 8, 9: inferiors and ordinals.
    lines += header("Noncontextual", "Vertical Position", 10, "Inferiors", 2, "no", "HV", "yes",
                    "yes")
    lines += substitutions(tagged("sub")) + [""]
    superscripts = tagged("super")
    ordinals = [e for e in superscripts if e[0] in (0x00AA, 0x00BA)]
    lines += header("Noncontextual", "Vertical Position", 10, "Ordinals", 3, "no", "HV", "yes",
                    "yes")
    lines += substitutions(ordinals) + [""]
    # 10, 11: squared words and squared abbreviations.
    squares = tagged("square", 0x3300, 0x33FF)
    words = [e for e in squares if any(p >= 0x3000 for p in e[1])]
    abbreviations = [e for e in squares if 0x3371 <= e[0] <= 0x33DD and e not in words]
    lines += header("LigatureList", "Ligatures", 1, "Squared words", 12, "no", "HV", "yes", "no")
    lines += ["List"] + ligatures(words) + [""]
    lines += header("LigatureList", "Ligatures", 1, "Squared abbreviations", 14, "no", "HV", "yes",
                    "no")
    lines += ["List"] + ligatures(abbreviations) + [""]
    # 12, 13: superiors, and the service and trade marks.
    lines += header("Noncontextual", "Vertical Position", 10, "Superiors", 1, "no", "HV", "yes",
                    "yes")
    lines += substitutions([e for e in superscripts if e not in ordinals]) + [""]
    lines += header("LigatureList", "Vertical Position", 10, "Superiors", 1, "no", "HV", "yes",
                    "yes")
    lines += ["List"] + ligatures([e for e in superscripts if e[0] in (0x2120, 0x2122)]) + [""]
    # 14: vertical forms of CJK brackets and punctuation.
    lines += header("Noncontextual", "NULL", 4, "NULL", 0, "yes", "V", "yes", "no")
    lines += substitutions(tagged("vertical")) + [""]
    return lines


# The Arabic script's blocks: Arabic, its Supplement, Extended-B and -A, and the presentation forms.
ARABIC_SCRIPT = [(0x0600, 0x06FF), (0x0750, 0x077F), (0x0870, 0x089F), (0x08A0, 0x08FF),
                 (0xFB50, 0xFDFF), (0xFE70, 0xFEFF)]
# Directional controls: they stand between letters without breaking a join.
DIRECTIONAL_CONTROLS = [0x200E, 0x200F] + list(range(0x202A, 0x202F))
ZERO_WIDTH_JOINER = 0x200D


def joining_types():
    """The joining type of every character of the Arabic script's blocks, from Unicode's joining
    data: those ArabicShaping.txt lists, and the rest by its rule (transparent when the general
    category is Mn, Me or Cf, else non-joining)."""
    listed = {}
    with open(ARABIC_SHAPING) as f:
        for line in f:
            line = line.split("#")[0].strip()
            if line:
                fields = [x.strip() for x in line.split(";")]
                listed[int(fields[0], 16)] = fields[2]
    category = {}
    with open(UNICODE_DATA) as f:
        for line in f:
            fields = line.split(";")
            category[int(fields[0], 16)] = fields[2]
    types = {}
    for first, last in ARABIC_SCRIPT:
        for c in range(first, last + 1):
            if c in listed:
                types[c] = listed[c]
            elif category.get(c) in ("Mn", "Me", "Cf"):
                types[c] = "T"
    return types


def arabic_joining():
    """The joining subtable's parts: the letters with their joining and forms, the transparent
    characters and the join-causing ones. Letters are classed by Unicode's joining data, with or
    without presentation forms; their forms come from the Unicode 3.2 decompositions. Isolated
    presentation-form ligatures of letters join too, with the forms of the same components."""
    by_parts = {}
    for tag in ("initial", "medial", "final"):
        for first, last in ARABIC_PRESENTATION:
            for c, parts in tagged(tag, first, last):
                by_parts.setdefault((tag, tuple(parts)), c)
    forms = {(tag, parts[0]): c for (tag, parts), c in by_parts.items()
             if len(parts) == 1 and 0x0600 <= parts[0] <= 0x06FF and parts[0] != 0x0640}
    types = joining_types()
    letters = [(c, types[c]) for c in sorted(types) if types[c] in ("D", "R")]
    plain, _ = arabic_ligatures()
    isolated = first_of_each([e for e in plain if decomposition(e[0])[0] == "isolated"],
                             lambda e: tuple(e[1]))
    ligatures = []
    for c, parts in isolated:
        own = {tag: by_parts.get((tag, tuple(parts))) for tag in ("initial", "medial", "final")}
        if any(own.values()):
            for tag, form in own.items():
                if form:
                    forms[(tag, c)] = form
            ligatures.append((c, "D" if own["initial"] or own["medial"] else "R"))
    rows = [(c, joining, False) for c, joining in letters]
    rows += [(c, joining, True) for c, joining in ligatures]
    transparent = [c for c in sorted(types) if types[c] == "T"] + DIRECTIONAL_CONTROLS
    causing = [c for c in sorted(types) if types[c] == "C"] + [ZERO_WIDTH_JOINER]
    return rows, forms, transparent, causing


def arabic_joining_lines():
    """The joining subtable's header, and its state array and entries."""
    head = header("Contextual", "NULL", 2, "NULL", 2, "yes", "H", "no", "yes")
    # Read from the start of the text. The marked letter is the dual-joining letter before the
    # current one: still isolated in SawQuad, final (it joins the one before it) in SawQuads. A
    # letter that follows it joins it; a right-joining letter joins nothing after it. Marks and
    # deleted glyphs (the components of ligatures) stand between letters without a break.
    states = ["\tEOT\tOOB\tDEL\tEOL\tQuads\tDoubles\tIgnores\tJoiners",
              "StartText\t1\t1\t1\t2\t3\t1\t1\t15",
              "StartLine\t1\t1\t2\t2\t3\t1\t2\t15",
              "SawQuad\t1\t1\t8\t2\t4\t5\t8\t10",
              "SawQuads\t1\t1\t9\t2\t6\t7\t9\t11",
              "SawIJoiner\t1\t1\t14\t2\t12\t13\t14\t14",
              "SawMJoiner\t1\t1\t15\t2\t12\t13\t15\t15", ""]
    states += ["\tGoTo\tMark?\tAdvance?\tSubstMark\tSubstCurrent",
               "1\tStartText\tno\tyes\tnone\tnone",
               "2\tStartLine\tno\tyes\tnone\tnone",
               "3\tSawQuad\tyes\tyes\tnone\tnone",
               "4\tSawQuads\tyes\tyes\tToInitial\tToFinal",
               "5\tStartText\tno\tyes\tToInitial\tToFinal",
               "6\tSawQuads\tyes\tyes\tToMedial\tToFinal",
               "7\tStartText\tno\tyes\tToMedial\tToFinal",
               "8\tSawQuad\tno\tyes\tnone\tnone",
               "9\tSawQuads\tno\tyes\tnone\tnone",
               "10\tSawIJoiner\tno\tyes\tToInitial\tnone",
               "11\tSawIJoiner\tno\tyes\tToMedial\tnone",
               "12\tSawQuads\tyes\tyes\tnone\tToFinal",
               "13\tStartText\tno\tyes\tnone\tToFinal",
               "14\tSawIJoiner\tno\tyes\tnone\tnone",
               "15\tSawMJoiner\tno\tyes\tnone\tnone", ""]
    return head, states


def c_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"').replace("\t", "\\t") + '\\n"'


def line_table(name, lines):
    out = ["const char* const %s[] = {" % name]
    out += ["    %s," % c_string(line) for line in lines]
    return out + ['    "",', "};", ""]


def code_list(codes):
    """Code points, eight to a line."""
    return ["    " + " ".join("0x%04X," % c for c in codes[i:i + 8]) for i in range(0, len(codes), 8)]


def write_mif_tables(path):
    rows, forms, transparent, causing = arabic_joining()
    head, states = arabic_joining_lines()
    out = ["// The coverage analyser's built-in Morph Input File tables: the universal table, from the",
           "// Unicode 3.2 decompositions and compatibility tags, and the parts of the Arabic joining",
           "// table: its letters by Unicode's joining data (Debian unicode-data's ArabicShaping.txt and",
           "// UnicodeData.txt) with their forms from the Unicode 3.2 decompositions.",
           "// Generated by scripts/make-inspect-mif-tables.py; do not edit by hand: run the script.",
           '#include "MagicMIFTables.h"', "", "namespace kolminspect {", ""]
    out += line_table("kUniversalMIFTable", universal())
    out += line_table("kArabicJoiningHeader", head)
    out += line_table("kArabicJoiningStates", states)
    out.append("const ArabicJoiningLetter kArabicJoiningLetterRows[] = {")
    for c, joining, ligature in rows:
        out.append("    {0x%04X, %s, %s, 0x%04X, 0x%04X, 0x%04X}," % (
            c, "Joining::kDual" if joining == "D" else "Joining::kRight",
            "true" if ligature else "false",
            forms.get(("initial", c), 0), forms.get(("medial", c), 0), forms.get(("final", c), 0)))
    out += ["};", "const std::span<const ArabicJoiningLetter> kArabicJoiningLetters(kArabicJoiningLetterRows);", ""]
    out.append("const uint32_t kArabicTransparentRows[] = {")
    out += code_list(transparent)
    out += ["};", "const std::span<const uint32_t> kArabicTransparent(kArabicTransparentRows);", ""]
    out.append("const uint32_t kArabicJoinCausingRows[] = {")
    out += code_list(causing)
    out += ["};", "const std::span<const uint32_t> kArabicJoinCausing(kArabicJoinCausingRows);", ""]
    out.append("}  // namespace kolminspect")
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


# Unicode 4.0's names of blocks renamed since.
NAMES_IN_4_0 = {"Cyrillic Supplement": "Cyrillic Supplementary"}


def version_4_0_blocks():
    assigned = set()
    with open(DERIVED_AGE) as f:
        for line in f:
            line = line.split("#")[0].strip()
            if not line:
                continue
            codes, age = (s.strip() for s in line.split(";"))
            if tuple(int(x) for x in age.split(".")) > (4, 0):
                continue
            first, _, last = codes.partition("..")
            assigned.update(range(int(first, 16), int(last or first, 16) + 1))
    blocks = []
    with open(BLOCKS) as f:
        for line in f:
            line = line.split("#")[0].strip()
            if not line:
                continue
            codes, name = (s.strip() for s in line.split(";"))
            first, last = (int(x, 16) for x in codes.split(".."))
            if any(c in assigned for c in range(first, last + 1)):
                blocks.append((first, last, NAMES_IN_4_0.get(name, name)))
    return blocks


def write_blocks(path):
    blocks = version_4_0_blocks()
    telling = {0: "Basic Latin", 12: "Arabic", 85: "CJK Unified Ideographs Extension A",
               90: "Hangul Syllables", 94: "Private Use Area", 104: "Specials",
               105: "Linear B Syllabary", 124: "Supplementary Private Use Area-B"}
    assert len(blocks) == 125, len(blocks)
    for index, name in telling.items():
        assert blocks[index][2] == name, (index, blocks[index])
    out = ["// The 125 blocks of Unicode 4.0 in code-point order, ended by a row whose start is 0xFFFF.",
           "// Generated by scripts/make-inspect-mif-tables.py from Debian unicode-data's Blocks.txt",
           "// and DerivedAge.txt: only blocks in which Unicode 4.0 assigned characters, with the",
           "// names Unicode 4.0 gave them. Do not edit by hand: run the script.",
           '#include "UnicodeBlocks.h"', "", "namespace kolminspect {", "",
           "const UnicodeBlock kUnicodeBlocks[] = {"]
    out += ['    {0x%04X, 0x%04X, "%s"},' % b for b in blocks]
    out += ['    {0xFFFF, 0xFFFF, ""},', "};", "", "}  // namespace kolminspect"]
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    folder = sys.argv[1] if len(sys.argv) > 1 else "kolminspect/Sources"
    write_mif_tables(os.path.join(folder, "MagicMIFTables.cpp"))
    write_blocks(os.path.join(folder, "UnicodeBlocks.cpp"))

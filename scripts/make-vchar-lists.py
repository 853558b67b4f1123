#!/usr/bin/env python3
"""Writes resources/KolmVCharLists.rsrc, the framework's vChar lists: 'vlst' resources 128 to 157
(arrays of big-endian 32-bit vChars ended by -1), 'vlig' resources 128 to 134 (ligature lists:
per entry a 16-bit count n, the ligature and its n components as 16-bit vChars; a count of 0 ends
the list) and the multiscript enabler's script contents, 'SUFF' resources 128 to 140 (a 32-bit
count, then that many 32-bit vChars: the characters a font must have to be said to cover script
index 0 to 12), as a resource map in the file's data fork.

Run at development time only; its output is committed. vChars are Unicode values, and every
list keeps only characters that the glyph-name database (resources/KolmDatabase.xml) knows, so
that a font's map can hold them. The characters come from Python's unicodedata (case pairs,
compatibility decompositions for presentation forms, full-width, superior and inferior forms,
ligatures) and from /usr/share/unicode/BidiMirroring.txt (Debian package "unicode-data") for the
mirror pairs; the short lists a Unicode property does not give are written out below.

    scripts/make-vchar-lists.py [DATABASE] [BIDI_MIRRORING] > resources/KolmVCharLists.rsrc
"""
import re
import struct
import sys
import unicodedata

DATABASE = sys.argv[1] if len(sys.argv) > 1 else "resources/KolmDatabase.xml"
MIRRORING = sys.argv[2] if len(sys.argv) > 2 else "/usr/share/unicode/BidiMirroring.txt"

NAMES = {}  # glyph name -> vChar
for m in re.finditer(r'<charData name="([^"]*)"[^>]*vChar="0x([0-9A-F]+)"',
                     open(DATABASE, encoding="utf-8").read()):
    NAMES[m.group(1)] = int(m.group(2), 16)
KNOWN = set(NAMES.values())


def known(*values):
    return all(v in KNOWN for v in values)


def decomposition(cp):
    """(tag, [code points]) of a character's decomposition; tag None for a canonical one."""
    text = unicodedata.decomposition(chr(cp))
    if not text:
        return None, []
    parts = text.split()
    tag = parts.pop(0) if parts[0].startswith("<") else None
    return tag, [int(p, 16) for p in parts]


def pairs_of(values):
    return [a for a, _ in values], [b for _, b in values]


def single_forms(tag, first, last):
    """(base, form) for every character in the range that is tag + one base character."""
    out, seen = [], set()
    for cp in range(first, last + 1):
        t, parts = decomposition(cp)
        if t == tag and len(parts) == 1 and parts[0] not in seen and known(parts[0], cp):
            seen.add(parts[0])
            out.append((parts[0], cp))
    return sorted(out)


# 128, 129: uppercase letters and their lowercase letters.
case = []
for cp in range(0x110000):
    ch = chr(cp)
    if unicodedata.category(ch) != "Lu":
        continue
    lower = ch.lower()
    if len(lower) == 1 and lower.upper() == ch and known(cp, ord(lower)):
        case.append((cp, ord(lower)))
UPPER, LOWER = pairs_of(case)

# 130: the Arabic vowel marks (harakat, shadda, sukun, superscript alef).
ARABIC_VOWELS = [cp for cp in list(range(0x064B, 0x0653)) + [0x0670] if known(cp)]

# 131 to 136: Arabic letters by their presentation forms. Letters with a final but no initial
# form join only to the letter before them (131, final forms 132); letters with all four forms
# join on both sides (133 the letter itself, which text holds, then its initial, medial and final
# forms).
forms = {}
for cp in list(range(0xFB50, 0xFDFF + 1)) + list(range(0xFE70, 0xFEFF + 1)):
    tag, parts = decomposition(cp)
    if tag in ("<isolated>", "<final>", "<initial>", "<medial>") and len(parts) == 1:
        forms.setdefault(parts[0], {}).setdefault(tag, cp)
right_joining, dual_joining = [], []
for base in sorted(forms):
    f = forms[base]
    if not (0x0600 <= base <= 0x06FF) or "<final>" not in f or not known(base, f["<final>"]):
        continue
    if "<initial>" in f and "<medial>" in f:
        if known(f["<initial>"], f["<medial>"]):
            dual_joining.append((base, f["<initial>"], f["<medial>"], f["<final>"]))
    elif "<initial>" not in f and "<medial>" not in f:
        right_joining.append((base, f["<final>"]))
RIGHT_JOINING, RIGHT_JOINING_FINAL = pairs_of(right_joining)
DUAL = [list(column) for column in zip(*dual_joining)]

# 137, 140: Hebrew letters narrower and wider than a vowel mark; the wide ones are the letters
# Unicode gives wide forms (FB21-FB28).
HEBREW_NARROW = [cp for cp in (0x05D2, 0x05D5, 0x05D6, 0x05D9, 0x05DF, 0x05E0) if known(cp)]
HEBREW_WIDE = [parts[0] for tag, parts in map(decomposition, range(0xFB21, 0xFB29))
               if tag == "<font>" and known(parts[0])]
# 139, 138, 141: the vowel marks whose glyphs come in a narrow and a wide form. The glyph-name
# database gives those forms (patahnarrowhebrew, patahwidehebrew, ...) the mark's own value, so
# the narrow and wide lists repeat the marks: a font maps each to its one glyph for the mark.
HEBREW_SHAPED_VOWELS = [cp for cp in list(range(0x05B0, 0x05B9)) + [0x05BB] if known(cp)]
# 142: the Hebrew points.
HEBREW_VOWELS = [cp for cp in list(range(0x05B0, 0x05BE)) + [0x05BF, 0x05C1, 0x05C2, 0x05C7]
                 if known(cp)]

# 143, 144: lowercase letters and the small capitals the database names "<letter>small".
small = []
for name, value in NAMES.items():
    base = NAMES.get(name[:-5].lower()) if name.endswith("small") else None
    if base is not None and unicodedata.category(chr(base)) == "Ll":
        small.append((base, value))
SMALL_BASE, SMALL = pairs_of(sorted(set(small)))

# 145, 146: mirror pairs.
mirror = []
for line in open(MIRRORING, encoding="utf-8"):
    line = line.split("#")[0].strip()
    if line:
        a, b = (int(x, 16) for x in line.split(";"))
        if known(a, b):
            mirror.append((a, b))
MIRROR, MIRRORED = pairs_of(sorted(mirror))

# 147: the digits; 148, 149: letters and their ordinal indicators.
DIGITS = list(range(0x30, 0x3A))
ORDINAL_BASE, ORDINAL = [0x61, 0x6F], [0xAA, 0xBA]

# 150, 151: proportional characters and their full-width forms.
PROPORTIONAL, FULL_WIDTH = pairs_of(single_forms("<wide>", 0xFF01, 0xFFEE))

# 152, 153: Hiragana and the Katakana of the same sound (the blocks run in parallel).
kana = [(cp, cp + 0x60) for cp in range(0x3041, 0x3097) if known(cp, cp + 0x60)]
HIRAGANA, KATAKANA = pairs_of(kana)

# 154 to 157: characters and their superior and inferior forms (the ordinal indicators, which
# decompose as superior a and o, stay with the ordinals).
superiors = [(b, s) for b, s in single_forms("<super>", 0, 0x10FFFF) if s not in ORDINAL]
SUPERIOR_BASE, SUPERIOR = pairs_of(superiors)
INFERIOR_BASE, INFERIOR = pairs_of(single_forms("<sub>", 0, 0x10FFFF))

ARABIC_LETTERS = set(range(0x0620, 0x064B)) | set(range(0x0671, 0x06D4))


def ligatures(first, last, tag, accept):
    """Entries (ligature, components) of characters with that decomposition tag."""
    out = []
    for cp in range(first, last + 1):
        t, parts = decomposition(cp)
        if t == tag and 2 <= len(parts) <= 8 and accept(parts) and known(cp, *parts):
            out.append([cp] + parts)
    return out


LAM_ALEF = {0xFEF5, 0xFEF7, 0xFEF9, 0xFEFB}
# 'vlig' 129: the lam-alef ligatures every Arabic font must use; 128: the other two-or-more-letter
# ligatures; 130: ligatures of vowel marks.
ARABIC_REQUIRED = [e for e in ligatures(0xFEF5, 0xFEFC, "<isolated>", lambda p: True)
                   if e[0] in LAM_ALEF]
ARABIC_COMMON = [e for e in ligatures(0xFB50, 0xFDFF, "<isolated>",
                                      lambda p: all(c in ARABIC_LETTERS for c in p))
                 if e[0] not in LAM_ALEF]
# The shadda-with-vowel marks decompose as a space, the vowel and the shadda: their components
# are the two marks.
ARABIC_WITH_VOWELS = [[e[0]] + e[2:] for e in ligatures(
    0xFB50, 0xFDFF, "<isolated>",
    lambda p: len(p) >= 3 and p[0] == 0x20 and all(c in ARABIC_VOWELS for c in p[1:]))]
# 131: Greek letters with their accents, composed from the letter and the combining mark.
GREEK = ligatures(0x0370, 0x03FF, None, lambda p: True)
# 132: Hebrew ligatures (alef lamed).
HEBREW = ligatures(0xFB1D, 0xFB4F, "<compat>", lambda p: True)
# 133: the Latin ligatures (ff, fi, fl, ffi, ffl, long s t, st).
COMMON = ligatures(0xFB00, 0xFB06, "<compat>", lambda p: True)
# 134: Icelandic writes ae as one letter.
ICELANDIC = [e for e in ([0xC6, 0x41, 0x45], [0xE6, 0x61, 0x65]) if known(*e)]

# 'SUFF' 128 + script index: the letters a font needs for the enabler to count it as covering
# the script. The indices are the enabler's: 0 Roman, 1 Arabic, 2 Hebrew (the right-to-left
# ones), 3 Greek, 4 Devanagari, 5 Gurmukhi, 6 Gujarati (the scripts with rearrangement),
# 7 Cyrillic, 8 Japanese, 9 traditional Chinese, 10 Korean, 11 simplified Chinese, 12 Thai.
def letters(first, last):
    return [cp for cp in range(first, last + 1) if unicodedata.category(chr(cp)) == "Lo"]


SCRIPT_CONTENTS = [
    list(range(0x41, 0x5B)) + list(range(0x61, 0x7B)),
    list(range(0x0627, 0x063B)) + list(range(0x0641, 0x064B)),
    list(range(0x05D0, 0x05EB)),
    [cp for cp in range(0x0391, 0x03AA) if cp != 0x03A2] + list(range(0x03B1, 0x03CA)),
    letters(0x0905, 0x0939),
    letters(0x0A05, 0x0A39),
    letters(0x0A85, 0x0AB9),
    list(range(0x0410, 0x0450)),
    list(range(0x3041, 0x3094)) + list(range(0x30A1, 0x30F4)),
    [0x4E00, 0x662F, 0x7684, 0x500B, 0x5011, 0x9019],  # one, be, of, and the traditional
    [0xAC00, 0xB098, 0xB2E4, 0xD55C, 0xAD6D, 0xC5B4],  # ga, na, da, han, guk, eo
    [0x4E00, 0x662F, 0x7684, 0x4E2A, 0x4EEC, 0x8FD9],  # forms of ge, men, zhe
    letters(0x0E01, 0x0E2E),
]

VLST = {128: UPPER, 129: LOWER, 130: ARABIC_VOWELS, 131: RIGHT_JOINING, 132: RIGHT_JOINING_FINAL,
        133: DUAL[0], 134: DUAL[1], 135: DUAL[2], 136: DUAL[3], 137: HEBREW_NARROW,
        138: HEBREW_SHAPED_VOWELS, 139: HEBREW_SHAPED_VOWELS, 140: HEBREW_WIDE,
        141: HEBREW_SHAPED_VOWELS, 142: HEBREW_VOWELS, 143: SMALL_BASE, 144: SMALL, 145: MIRROR,
        146: MIRRORED, 147: DIGITS, 148: ORDINAL_BASE, 149: ORDINAL, 150: PROPORTIONAL,
        151: FULL_WIDTH, 152: HIRAGANA, 153: KATAKANA, 154: SUPERIOR_BASE, 155: SUPERIOR,
        156: INFERIOR_BASE, 157: INFERIOR}
VLIG = {128: ARABIC_COMMON, 129: ARABIC_REQUIRED, 130: ARABIC_WITH_VOWELS, 131: GREEK,
        132: HEBREW, 133: COMMON, 134: ICELANDIC}


def vlst(values):
    assert all(known(v) for v in values)
    return b"".join(struct.pack(">i", v) for v in values) + struct.pack(">i", -1)


def vlig(entries):
    out = b""
    for e in entries:
        assert all(v <= 0xFFFF and known(v) for v in e)
        out += struct.pack(">H", len(e) - 1) + b"".join(struct.pack(">H", v) for v in e)
    return out + struct.pack(">H", 0)


def suff(values):
    return struct.pack(">I", len(values)) + b"".join(struct.pack(">i", v) for v in values)


def resource_map(types):
    """A resource map (header, data, map) of {type: {id: bytes}}."""
    data, refs = b"", {}
    for rtype in types:
        for rid, body in sorted(types[rtype].items()):
            refs.setdefault(rtype, []).append((rid, len(data)))
            data += struct.pack(">I", len(body)) + body
    data_offset = 256
    type_list = struct.pack(">H", len(types) - 1)
    ref_lists, ref_start = b"", 2 + 8 * len(types)
    for rtype, entries in refs.items():
        type_list += struct.pack(">4sHH", rtype, len(entries) - 1, ref_start + len(ref_lists))
        for rid, offset in entries:
            ref_lists += struct.pack(">hHB", rid, 0xFFFF, 0) + offset.to_bytes(3, "big") + bytes(4)
    map_body = type_list + ref_lists
    map_offset = data_offset + len(data)
    map_length = 28 + len(map_body)
    header = struct.pack(">IIII", data_offset, map_offset, len(data), map_length)
    rmap = header + bytes(4 + 2) + struct.pack(">HHH", 0, 28, map_length) + map_body
    return header + bytes(data_offset - 16) + data + rmap


sys.stdout.buffer.write(resource_map({
    b"vlst": {rid: vlst(values) for rid, values in VLST.items()},
    b"vlig": {rid: vlig(entries) for rid, entries in VLIG.items()},
    b"SUFF": {128 + index: suff(values) for index, values in enumerate(SCRIPT_CONTENTS)},
}))
for rid, values in VLST.items():
    print("vlst %d: %d" % (rid, len(values)), file=sys.stderr)
for rid, entries in VLIG.items():
    print("vlig %d: %d" % (rid, len(entries)), file=sys.stderr)
for index, values in enumerate(SCRIPT_CONTENTS):
    print("SUFF %d: %d" % (128 + index, len(values)), file=sys.stderr)

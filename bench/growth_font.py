#!/usr/bin/python3
"""Writes a deterministic TrueType font of N glyphs whose every per-glyph table grows with N, for
timing the programs against glyph count (bench/run-growth). Needs fontTools (Debian's
python3-fonttools, so /usr/bin/python3).

The glyphs, in order: .notdef, .null, nonmarkingreturn, space, one combining mark (U+0301),
B = N/2 encoded base glyphs, then one ligature per even base (base + mark, a composite of the
two) and one alternate per odd base.
The tables:
- 'glyf'/'loca': simple outlines of two contours with off-curve points, the ligatures composite;
- 'cmap': format 4 (the BMP part) and format 12 (all) for Unicode; the bases take 32 of every 64
  code points from U+0100 (skipping the combining marks and the surrogates), so format 4 has
  a segment per 32 characters and the larger fonts spill into plane 2;
- 'hmtx', 'post' 2.0 with a name per glyph, 'name', 'OS/2', 'maxp', 'hhea', 'head';
- 'kern' (version 1.0, format 0): a pair for every third base with the base after it;
- 'morx': one chain of three subtables, on per-glyph lookups: a ligature subtable (base + mark,
  its class and component tables indexed by glyph), a contextual subtable turning each odd base
  into its alternate, and a noncontextual one doing the same under a setting that is off;
- 'mort', the older form that kolmcheck checks: contextual subtables (a class per glyph, a
  substitution per glyph) and noncontextual ones, each over a run of 16,384 glyphs;
- 'feat' with the names of its features and settings in 'name'; 'prop' with a word per glyph;
  'bsln' (format 1) with a baseline class for three bases in four, in runs of sixteen.

Usage: growth_font.py N OUTPUT.ttf [TEXT.txt]  (TEXT: a UTF-8 sample of base, mark and base
triples spread over the whole glyph range, for the tracer and linegauge)
"""
import io
import struct
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import newTable
from fontTools.ttLib.tables.DefaultTable import DefaultTable
from fontTools.ttLib.tables._c_m_a_p import cmap_format_4, cmap_format_12
from fontTools.ttLib.tables._g_l_y_f import Glyph, GlyphComponent
from fontTools.ttLib.tables._k_e_r_n import KernTable_format_0

MARK = 0x0301
UPM = 1000
SAMPLE_TRIPLES = 600


def base_code_points(count):
    """The first `count` code points of the bases: 32 of every 64 from U+0100, none of the
    combining marks U+0300-U+036F or the surrogates, then on from U+20000."""
    points, cp = [], 0x100
    while len(points) < count:
        if cp == 0xD800:
            cp = 0xE000
        if cp == 0xFFC0:
            cp = 0x20000
        if cp % 64 < 32 and not 0x300 <= cp < 0x370:
            points.append(cp)
        cp += 1
    return points


def glyph_name(cp):
    return ('uni%04X' % cp) if cp <= 0xFFFF else ('u%X' % cp)


def simple_glyph(seed):
    """Two contours, outer and inner, whose shape follows the seed; about 14 points."""
    pen = TTGlyphPen(None)
    w = 300 + seed % 400
    h = 400 + (seed * 7) % 300
    x0 = 20 + seed % 40
    pen.moveTo((x0, 0))
    pen.lineTo((x0 + w, 0))
    pen.qCurveTo((x0 + w + 40, h // 2), (x0 + w, h))
    pen.lineTo((x0 + w // 2, h + seed % 50))
    pen.qCurveTo((x0 - 30, h), (x0, h // 3))
    pen.closePath()
    pen.moveTo((x0 + 60, 60))
    pen.lineTo((x0 + 60, h - 60))
    pen.lineTo((x0 + w - 60, h - 60))
    pen.qCurveTo((x0 + w - 30, h // 2), (x0 + w - 60, 60))
    pen.closePath()
    return pen.glyph(), x0 - 30


def mark_glyph():
    pen = TTGlyphPen(None)
    pen.moveTo((-150, 700))
    pen.lineTo((-50, 700))
    pen.lineTo((-100, 800))
    pen.closePath()
    return pen.glyph()


def composite(base, mark, base_advance):
    glyph = Glyph()
    glyph.numberOfContours = -1
    glyph.components = []
    for name, dx in ((base, 0), (mark, base_advance)):
        component = GlyphComponent()
        component.glyphName, component.x, component.y, component.flags = name, dx, 0, 0x4
        glyph.components.append(component)
    glyph.components[0].flags |= 0x200  # use this component's metrics
    return glyph


def lookup_xml(tag, mapping, attributes=''):
    return '<%s%s>%s</%s>' % (tag, attributes, ''.join(
        '<Lookup glyph="%s" value="%s"/>' % (g, v) for g, v in mapping), tag)


def transition(glyph_class, new_state, flags='', extra=''):
    return ('<Transition onGlyphClass="%d"><NewState value="%d"/>%s%s</Transition>' %
            (glyph_class, new_state, ('<Flags value="%s"/>' % flags) if flags else '', extra))


def build(n, path, text_path=None):
    if not 64 <= n <= 65535:
        raise ValueError('the glyph count must be between 64 and 65,535')
    fixed = ['.notdef', '.null', 'nonmarkingreturn', 'space', 'acutecomb']
    base_count = (n - len(fixed)) // 2
    ligature_count = (base_count + 1) // 2
    alternate_count = base_count // 2
    points = base_code_points(base_count)
    bases = [glyph_name(cp) for cp in points]
    ligature_bases = bases[0::2][:ligature_count]
    odd_bases = bases[1::2][:alternate_count]
    ligatures = [b + '_acutecomb' for b in ligature_bases]
    alternates = [b + '.alt' for b in odd_bases]
    spare = ['spare'] * ((n - len(fixed)) % 2)  # an unencoded glyph for an odd N
    order = fixed + bases + ligatures + alternates + spare
    assert len(order) == n

    fb = FontBuilder(UPM, isTTF=True)
    fb.setupGlyphOrder(order)
    glyphs, metrics = {}, {}
    notdef, _ = simple_glyph(0)
    glyphs['.notdef'], metrics['.notdef'] = notdef, (500, 0)
    for name, advance in (('.null', 0), ('nonmarkingreturn', 300), ('space', 300)):
        glyphs[name], metrics[name] = Glyph(), (advance, 0)
    glyphs['acutecomb'], metrics['acutecomb'] = mark_glyph(), (0, -150)
    for i, name in enumerate(bases + alternates + spare):
        glyph, lsb = simple_glyph(i + 1)
        glyphs[name] = glyph
        metrics[name] = (500 + (i % 37) * 10, lsb)
    for base, ligature in zip(ligature_bases, ligatures):
        glyphs[ligature] = composite(base, 'acutecomb', metrics[base][0])
        metrics[ligature] = metrics[base]
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=900, descent=-200)

    mapping = dict(zip(points, bases))
    mapping[MARK], mapping[0x20] = 'acutecomb', 'space'
    bmp = {cp: g for cp, g in mapping.items() if cp <= 0xFFFF}
    subtables = []
    for platform, encoding, fmt, cmapping in ((0, 3, 4, bmp), (0, 4, 12, mapping),
                                              (3, 1, 4, bmp), (3, 10, 12, mapping)):
        subtable = (cmap_format_4 if fmt == 4 else cmap_format_12)(fmt)
        subtable.platformID, subtable.platEncID, subtable.language = platform, encoding, 0
        if fmt == 12:
            subtable.reserved, subtable.length, subtable.nGroups = 0, 0, 0
        subtable.cmap = cmapping
        subtables.append(subtable)
    cmap = newTable('cmap')
    cmap.tableVersion, cmap.tables = 0, subtables
    fb.font['cmap'] = cmap

    family = 'Kolm Growth %d' % n
    names = {'familyName': family, 'styleName': 'Regular', 'uniqueFontIdentifier': family,
             'fullName': family, 'psName': 'KolmGrowth%d' % n, 'version': 'Version 1.000'}
    fb.setupNameTable(names, mac=True)
    feature_names = ['Ligatures', 'Common Ligatures', 'Character Alternatives',
                     'No Alternates', 'Contextual Alternates', 'Plain Alternates',
                     'All Typographic Features', 'On']
    name_table = fb.font['name']
    for offset, text in enumerate(feature_names):
        for platform, encoding, language in ((1, 0, 0), (3, 1, 0x409)):
            name_table.setName(text, 256 + offset, platform, encoding, language)
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=900, usWinDescent=200,
                achVendID='KOLM', version=3)
    fb.setupPost(keepGlyphNames=True)
    fb.setupMaxp()

    kern = newTable('kern')
    kern.version, kern.kernTables = 1.0, []
    pairs = KernTable_format_0(apple=True)
    pairs.coverage, pairs.format, pairs.tupleIndex = 0, 0, 0
    pairs.kernTable = {(bases[i], bases[i + 1]): -(10 + i % 50)
                       for i in range(0, base_count - 1, 3)}
    kern.kernTables.append(pairs)
    fb.font['kern'] = kern

    fb.font.importXML(io.StringIO(aat_xml(bases, ligature_bases, ligatures, odd_bases,
                                          alternates, order)))
    gid = {g: i for i, g in enumerate(order)}
    mort = DefaultTable('mort')  # fontTools compiles no 'mort' state tables: the bytes as made
    mort.data = mort_table(len(fixed), base_count,
                           {gid[b]: gid[a] for b, a in zip(odd_bases, alternates)})
    fb.font['mort'] = mort
    fb.save(path)
    if text_path:
        write_sample(text_path, points)


def aat_xml(bases, ligature_bases, ligatures, odd_bases, alternates, order):
    gid = {g: i for i, g in enumerate(order)}
    mark = 'acutecomb'
    classes = [(g, 4) for g in ligature_bases] + [(mark, 5)] + [(g, 6) for g in odd_bases]
    class_xml = ''.join('<GlyphClass glyph="%s" value="%d"/>' % c for c in classes)
    # Ligature machine. States 0 and 1 wait for a base; state 2 holds one. A mark after a base
    # pops the two: the component table (glyph ID + 0) gives 0 for the mark and the ligature's
    # index for the base, so their sum picks the ligature.
    pop_two = '<Action GlyphIndexDelta="0"/><Action GlyphIndexDelta="0" Flags="Store"/>'
    states = []
    for state in range(3):
        row = [transition(c, 0) for c in range(4)]
        row.append(transition(4, 2, 'SetComponent'))
        row.append(transition(5, 0, 'SetComponent', pop_two) if state == 2 else transition(5, 0))
        row.append(transition(6, 0))
        states.append('<State index="%d">%s</State>' % (state, ''.join(row)))
    components = [0] * (max(gid[g] for g in ligature_bases) + 1)
    for index, base in enumerate(ligature_bases):
        components[gid[base]] = index
    ligature_xml = ('<LigatureMorph><StateTable>%s%s<LigComponents>%s</LigComponents>'
                    '<Ligatures>%s</Ligatures></StateTable></LigatureMorph>' % (
                        class_xml, ''.join(states),
                        ''.join('<LigComponent index="%d" value="%d"/>' % c
                                for c in enumerate(components)),
                        ''.join('<Ligature index="%d" glyph="%s"/>' % c
                                for c in enumerate(ligatures))))
    # Contextual machine: each odd base becomes its alternate through the per-glyph lookup.
    keep = '<MarkIndex value="65535"/><CurrentIndex value="65535"/>'
    swap = '<MarkIndex value="65535"/><CurrentIndex value="0"/>'
    row = ''.join(transition(c, 0, '', swap if c == 6 else keep) for c in range(7))
    contextual_xml = ('<ContextualMorph><StateTable>%s%s%s</StateTable></ContextualMorph>' % (
        class_xml, ''.join('<State index="%d">%s</State>' % (s, row) for s in range(2)),
        lookup_xml('PerGlyphLookup', zip(odd_bases, alternates), ' index="0"')))
    noncontextual_xml = '<NoncontextualMorph>%s</NoncontextualMorph>' % lookup_xml(
        'Substitution', zip(odd_bases, alternates))

    def feature(index, type_, setting, enable, disable):
        return ('<MorphFeature index="%d"><FeatureType value="%d"/><FeatureSetting value="%d"/>'
                '<EnableFlags value="0x%08X"/><DisableFlags value="0x%08X"/></MorphFeature>' %
                (index, type_, setting, enable, disable))

    features = [(1, 2, 0x1, 0xFFFFFFFF), (1, 3, 0, 0xFFFFFFFE),
                (17, 0, 0, 0xFFFFFFF9), (17, 1, 0x2, 0xFFFFFFF9), (17, 2, 0x4, 0xFFFFFFF9)]

    def subtable(index, flags, morph):
        return ('<MorphSubtable index="%d"><TextDirection value="Any"/>'
                '<ProcessingOrder value="LayoutOrder"/><SubFeatureFlags value="0x%08X"/>%s'
                '</MorphSubtable>' % (index, flags, morph))

    morx = ('<morx><Version value="2"/><Reserved value="0"/><MorphChain index="0">'
            '<DefaultFlags value="0x00000003"/>%s%s%s%s</MorphChain></morx>' % (
                ''.join(feature(i, *f) for i, f in enumerate(features)),
                subtable(0, 0x1, ligature_xml), subtable(1, 0x2, contextual_xml),
                subtable(2, 0x4, noncontextual_xml)))

    def setting(index, value, name_id):
        return ('<Setting index="%d"><SettingValue value="%d"/><SettingNameID value="%d"/>'
                '</Setting>' % (index, value, name_id))

    feat = ('<feat><Version value="0x00010000"/><FeatureNames><Reserved1 value="0"/>'
            '<Reserved2 value="0"/>'
            '<FeatureName index="2"><FeatureType value="0"/><Settings>%s</Settings>'
            '<FeatureFlags value="0"/><FeatureNameID value="262"/></FeatureName>'
            '<FeatureName index="0"><FeatureType value="1"/><Settings>%s</Settings>'
            '<FeatureFlags value="0"/><FeatureNameID value="256"/></FeatureName>'
            '<FeatureName index="1"><FeatureType value="17"/><Settings>%s%s%s</Settings>'
            '<FeatureFlags value="0x8000"/><FeatureNameID value="258"/></FeatureName>'
            '</FeatureNames></feat>' % (setting(0, 0, 263), setting(0, 2, 257), setting(0, 1, 260),
                                         setting(1, 0, 259), setting(2, 2, 261)))
    # Properties: the mark floats and attaches on the right, the alternates are by turns
    # right-to-left and other neutrals, the bases strong left-to-right (0), the default.
    properties = [('acutecomb', 0x800B)] + [(g, 1 if i % 2 else 11)
                                            for i, g in enumerate(alternates)]
    prop = ('<prop><Version value="2.0"/><GlyphProperties Format="1">'
            '<DefaultProperties value="0"/>%s</GlyphProperties></prop>' %
            lookup_xml('Properties', properties))
    # Baselines: the roman, ideographic centred, ideographic low and hanging distances; the bases
    # take them in turn, sixteen at a time (a table of one value per glyph would not fit the
    # 16-bit offsets of a 60,000-glyph font).
    deltas = [0, 400, 60, 700] + [0] * 28
    bsln = ('<bsln><Version value="0x00010000"/><Baseline Format="1"><DefaultBaseline value="0"/>'
            '%s%s</Baseline></bsln>' % (
                ''.join('<Delta index="%d" value="%d"/>' % d for d in enumerate(deltas)),
                lookup_xml('BaselineValues',
                           [(g, i // 16 % 4) for i, g in enumerate(bases) if i // 16 % 4])))
    return '<ttFont>%s%s%s%s</ttFont>' % (morx, feat, prop, bsln)


MORT_CHUNK = 16384  # glyphs per 'mort' subtable: its lengths and offsets have 16 bits


def mort_table(first, count, alternates):
    """A 'mort' (the older form, which kolmcheck checks) turning each odd base into its
    alternate: contextual subtables, on, and noncontextual ones under a setting that is off,
    each over a run of at most MORT_CHUNK glyphs from `first` on. alternates maps glyph IDs."""
    contextual, noncontextual = [], []
    for start in range(first, first + count, MORT_CHUNK):
        glyphs = range(start, min(start + MORT_CHUNK, first + count))
        values = [alternates.get(g, g) for g in glyphs]
        # Contextual: classes 0 to 3 are the predefined ones, 4 an odd base (the others in the
        # run are out of bounds); both start states send class 4 to the entry that substitutes
        # the current glyph from the table, whose word for glyph g lies at 2 * (offset + g).
        classes = bytes(4 if g in alternates else 1 for g in glyphs)
        class_table = struct.pack('>HH', start, len(glyphs)) + classes
        class_table += b'\0' * (len(class_table) % 2)
        state_array = bytes([0, 0, 0, 0, 1] * 2)
        state_at = 10 + len(class_table)
        entry_at = state_at + len(state_array)
        substitution_at = entry_at + 16
        offset = (substitution_at // 2 - start) & 0xFFFF
        entries = struct.pack('>HHHH', state_at, 0, 0, 0) + struct.pack('>HHHH', state_at, 0, 0,
                                                                          offset)
        body = (struct.pack('>HHHHH', 5, 10, state_at, entry_at, substitution_at) + class_table +
                state_array + entries + struct.pack('>%dH' % len(values), *values))
        contextual.append((0x0001, 0x1, body))
        # Noncontextual: a trimmed array (lookup format 8) of the run.
        body = struct.pack('>HHH', 8, start, len(glyphs)) + struct.pack('>%dH' % len(values),
                                                                         *values)
        noncontextual.append((0x0004, 0x2, body))
    subtables = b''
    for coverage, flags, body in contextual + noncontextual:
        body += b'\0' * (-len(body) % 4)
        subtables += struct.pack('>HHI', 8 + len(body), coverage, flags) + body
    features = [(17, 0, 0, 0xFFFFFFFC), (17, 1, 0x1, 0xFFFFFFFC), (17, 2, 0x2, 0xFFFFFFFC),
                (0, 1, 0, 0)]  # the last: all typographic features off turns nothing off here
    feature_bytes = b''.join(struct.pack('>HHII', *f) for f in features)
    chain_length = 12 + len(feature_bytes) + len(subtables)
    chain = struct.pack('>IIHH', 0x1, chain_length, len(features),
                        len(contextual) + len(noncontextual)) + feature_bytes + subtables
    return struct.pack('>II', 0x00010000, 1) + chain


def write_sample(path, points):
    """Base (with a ligature), mark, base (with an alternate) triples, evenly spread."""
    pairs = len(points) // 2
    step = max(1, pairs // SAMPLE_TRIPLES)
    text = []
    for k in range(0, pairs, step):
        text.append(chr(points[2 * k]) + chr(MARK) + chr(points[2 * k + 1]))
    with open(path, 'w', encoding='utf-8') as out:
        out.write(' '.join(text[:SAMPLE_TRIPLES]) + '\n')


if __name__ == '__main__':
    build(int(sys.argv[1]), sys.argv[2], sys.argv[3] if len(sys.argv) > 3 else None)

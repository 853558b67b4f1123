#!/usr/bin/env python3
"""Times the suite's programs against their nearest peers on this platform, the two runs of each
pair alternating: processor time (user + system) of whole processes, the median of each command
and the median and range of the pairs' ratios (ours / peer: below 1 ours takes less time), and
the peak resident set size of a single process:

  xml      kolmxml dumping every table of a font (one run per table, as its command line asks),
           then fusing every table's document back into a copy, against one ttx dump of the
           whole font and one ttx compile of that dump;
  check    kolmcheck -r ewni (every table test) against ots-sanitize and against ftvalid's
           OpenType, AAT and classic 'kern' validators (time only: they check different things);
  compare  kolmcompare of a font and a copy with a few tables changed, against dumping both
           with ttx and diffing the dumps;
  trace    the metamorphosis tracer (bench/trace-driver) on a text against hb-shape on the same
           text and font: the engine alone (-r, the final glyphs) and the whole trace written
           to /dev/null; the test fonts with 'morx', and DejaVu Sans given one;
  inspect  kolminspect's analysis of a large font, alone and with every output it writes;
  startup  each program's version line against hb-shape's: what a run costs before any work
           (loading and linking the libraries, the static set-up);
  gauge    linegauge measuring 2,000 lines in DejaVu Sans against hb-shape shaping the same
           lines with the same font file at the same size: a text script, the same at a narrow
           width, and the lines as 2,000 one-line XML test cases (-A, -A -g -p, narrow);
  catalog  kolmcatalog listing the installed fonts against fc-list with the same columns.

Usage: peers.py BUILD RUNS WORK SECTIONS FONT...   (run-peers calls it with its defaults)
  SECTIONS: a comma-separated list of the names above.
"""
import os
import random
import struct
import subprocess
import sys

from bench import cell, extract_font, measure_cpu_pair, megabytes, run_once, safe, spread

HERE = os.path.dirname(os.path.abspath(__file__))
TEST_FONTS = os.path.join(os.path.dirname(HERE), 'tests', 'data', 'fonts')

# Tables whose kolmxml form is dump-only: their whole-font fuse goes through the generic form.
DUMP_ONLY = {'just', 'kern', 'bsln', 'morx', 'mort', 'cvar'}

# Fonts with 'morx' for the tracer, one of each kind of subtable at least; their texts are
# drawn from the characters each maps.
TRACE_FONTS = ['TestMORXTwo.ttf', 'TestMORXFour.ttf', 'TestMORXTwenty.ttf', 'TestMORXEighteen.ttf',
               'TestMORXTwelve.ttf']
TRACE_LINES, TRACE_LINE_LENGTH = 4000, 60
# DejaVu Sans with a 'morx' of its own, the tracer on a font of thousands of glyphs.
TRACE_MORX_LINES = 2000


def quietly(*command):
    """A peer whose exit status tells what it found, not whether it ran: run through sh, which
    reports success; a command that cannot start still fails (127)."""
    return ['sh', '-c', '"$@"; status=$?; [ $status -lt 126 ]', 'sh'] + list(command)


def header(title, kolm_name, peer_name):
    print('\n' + title)
    print('  %-40s %10s %10s %22s %8s %8s' % ('step', kolm_name, peer_name, 'ours / peer',
                                             'ours MB', 'peer MB'))


def compare(step, ours, peer, runs, work):
    (kolm, other), ratios = measure_cpu_pair(ours, peer, runs, work)
    print('  %-40s %10s %10s %22s %8s %8s' % (step, cell(kolm), cell(other), spread(ratios),
                                             megabytes(kolm), megabytes(other)), flush=True)


def write_script(path, lines):
    with open(path, 'w') as script:
        script.write('set -e\n' + '\n'.join(lines) + '\n')
    return ['sh', path]


def quote(text):
    return "'" + text.replace("'", "'\\''") + "'"


def bench_xml(build, runs, work, name, font, tables):
    kolmxml = os.path.join(build, 'kolmxml', 'kolmxml')
    base = os.path.join(work, name)
    dumps, generic_dumps, fuses = [], [], []
    for tag, _ in tables:
        doc = '%s.%s.xml' % (base, safe(tag))
        dumps.append('%s -t %s -o %s %s' % (kolmxml, quote(tag), quote(doc), quote(font)))
        if tag in DUMP_ONLY:
            doc = '%s.%s-g.xml' % (base, safe(tag))
            generic_dumps.append('%s -g -t %s -o %s %s' % (kolmxml, quote(tag), quote(doc),
                                                           quote(font)))
        fuses.append('%s%s -t %s -d %s %s' % (kolmxml, ' -g' if tag in DUMP_ONLY else '',
                                              quote(tag), quote(doc), quote(base + '-k.ttf')))
    dump_all = write_script(base + '-dump.sh', dumps)
    ttx_dump = ['ttx', '-q', '-o', base + '.ttx', font]
    header('%s: whole font, %d tables' % (name, len(tables)), 'kolmxml', 'ttx')
    compare('dump every table', dump_all, ttx_dump, runs, work)
    # The fuses read what the dumps wrote; the generic documents of the dump-only tables first.
    for command in generic_dumps:
        os.system(command)
    with open(font, 'rb') as src, open(base + '-k.ttf', 'wb') as dst:
        dst.write(src.read())
    fuse_all = write_script(base + '-fuse.sh', fuses)
    compare('fuse every table', fuse_all, ['ttx', '-q', '-o', base + '-t.ttf', base + '.ttx'],
            runs, work)
    if any(tag == 'glyf' for tag, _ in tables):
        bench_generic_glyf(kolmxml, runs, work, base, font)


def bench_generic_glyf(kolmxml, runs, work, base, font):
    """The generic fuse of 'glyf' against the table's own: each stores the table it reads and
    saves the font (the generic document with one byte changed, as an unchanged table is not
    stored)."""
    generic = base + '.glyf-g.xml'
    os.system('%s -g -t glyf -o %s %s' % (kolmxml, quote(generic), quote(font)))
    with open(generic) as document:
        text = document.read()
    at = text.index(' hex="') + len(' hex="')
    text = text[:at] + ('1' if text[at] == '0' else '0') + text[at + 1:]
    with open(generic, 'w') as document:
        document.write(text)
    # Each run on a fresh copy of the font, so that every run stores its table.
    def fuse(form, document, copy):
        return ['sh', '-c', 'cp "$1" "$2" && exec "$3" $4 -t glyf -d "$5" "$2"', 'sh', font,
                copy, kolmxml, form, document]
    header('%s: the \'glyf\' fuse in the generic form against its own form' %
           os.path.basename(base), 'generic', 'own form')
    compare("'glyf' fuse", fuse('-g', generic, base + '-g.ttf'),
            fuse('', base + '.glyf.xml', base + '-o.ttf'), runs, work)


def bench_check(build, runs, work, name, font):
    kolmcheck = os.path.join(build, 'kolmcheck', 'kolmcheck')
    ours = [kolmcheck, '-r', 'ewni', font]
    header('%s: validation (different checks; time only)' % name, 'kolmcheck', 'peer')
    compare('-r ewni / ots-sanitize', ours, quietly('ots-sanitize', font), runs, work)
    ftvalid = ' '.join('ftvalid -t %s %s;' % (kind, quote(font)) for kind in ('ot', 'gx', 'ckern'))
    compare('-r ewni / ftvalid -t ot, gx, ckern', ours, ['sh', '-c', ftvalid + ' exit 0'], runs,
            work)


def read_tables(path):
    data = open(path, 'rb').read()
    count = struct.unpack_from('>H', data, 4)[0]
    tables = {}
    order = []
    for i in range(count):
        tag, _, offset, length = struct.unpack_from('>4sIII', data, 12 + 16 * i)
        tables[tag] = bytearray(data[offset:offset + length])
        order.append(tag)
    return struct.unpack_from('>I', data, 0)[0], order, tables


def checksum(data):
    padded = bytes(data) + b'\0' * (-len(data) % 4)
    return sum(struct.unpack('>%dI' % (len(padded) // 4), padded)) & 0xFFFFFFFF


def write_tables(path, version, order, tables):
    count = len(order)
    power = 1
    while power * 2 <= count:
        power *= 2
    header = struct.pack('>IHHHH', version, count, power * 16, power.bit_length() - 1,
                         count * 16 - power * 16)
    offset = 12 + 16 * count
    directory, body = b'', b''
    for tag in sorted(order):
        data = tables[tag]
        directory += struct.pack('>4sIII', tag, checksum(data), offset + len(body), len(data))
        body += bytes(data) + b'\0' * (-len(data) % 4)
    with open(path, 'wb') as out:
        out.write(header + directory + body)


def modified_copy(font, target):
    """A second build of the font: a new revision in 'head', every tenth glyph one unit wider
    in 'hmtx' and its outline moved one unit in 'glyf' (its xMin), and one table left out."""
    version, order, tables = read_tables(font)
    head = tables[b'head']
    head[4:8] = struct.pack('>I', (struct.unpack_from('>I', head, 4)[0] + 0x10000) & 0xFFFFFFFF)
    glyphs = struct.unpack_from('>H', tables[b'maxp'], 4)[0]
    metrics = struct.unpack_from('>H', tables[b'hhea'], 34)[0]
    hmtx = tables[b'hmtx']
    for g in range(0, metrics, 10):
        advance = struct.unpack_from('>H', hmtx, 4 * g)[0]
        struct.pack_into('>H', hmtx, 4 * g, (advance + 1) & 0xFFFF)
    if b'glyf' in tables and b'loca' in tables:
        long_loca = struct.unpack_from('>h', head, 50)[0] == 1
        loca, glyf = tables[b'loca'], tables[b'glyf']
        for g in range(0, glyphs, 10):
            if long_loca:
                start, end = struct.unpack_from('>II', loca, 4 * g)
            else:
                start, end = (2 * v for v in struct.unpack_from('>HH', loca, 2 * g))
            if end - start >= 10:
                x_min = struct.unpack_from('>h', glyf, start + 2)[0]
                struct.pack_into('>h', glyf, start + 2, max(-32768, x_min - 1))
    for tag in (b'kern', b'gasp', b'FFTM'):
        if tag in tables:
            order.remove(tag)
            break
    write_tables(target, version, order, tables)


def bench_compare(build, runs, work, name, font):
    kolmcompare = os.path.join(build, 'kolmcompare', 'kolmcompare')
    changed = os.path.join(work, name + '-changed.ttf')
    modified_copy(font, changed)
    a, b = os.path.join(work, name + '-a.ttx'), os.path.join(work, name + '-b.ttx')
    peer = ['sh', '-c', 'ttx -q -o "$1" "$3" && ttx -q -o "$2" "$4" && { diff "$1" "$2"; '
            '[ $? -lt 2 ]; }', 'sh', a, b, font, changed]
    header('%s: two builds (head, hmtx, glyf changed, a table left out)' % name, 'kolmcompare',
           'ttx+diff')
    compare('compare', [kolmcompare, font, changed], peer, runs, work)


def mapped_characters(font):
    """The characters of the font's Unicode 'cmap' (formats 4 and 12), blank and controls
    left out."""
    _, _, tables = read_tables(font)
    cmap = bytes(tables[b'cmap'])
    count = struct.unpack_from('>H', cmap, 2)[0]
    found = set()
    for i in range(count):
        platform, encoding, offset = struct.unpack_from('>HHI', cmap, 4 + 8 * i)
        if platform not in (0, 3):
            continue
        form = struct.unpack_from('>H', cmap, offset)[0]
        if form == 4:
            segments = struct.unpack_from('>H', cmap, offset + 6)[0] // 2
            ends = struct.unpack_from('>%dH' % segments, cmap, offset + 14)
            starts = struct.unpack_from('>%dH' % segments, cmap, offset + 16 + 2 * segments)
            for start, end in zip(starts, ends):
                found.update(range(start, min(end, 0xFFFE) + 1))
        elif form == 12:
            groups = struct.unpack_from('>I', cmap, offset + 12)[0]
            for k in range(groups):
                start, end, _ = struct.unpack_from('>III', cmap, offset + 16 + 12 * k)
                found.update(range(start, end + 1))
    return sorted(c for c in found if c > 0x20 and not 0xD800 <= c < 0xE000)


def trace_text(font, path, count):
    characters = [chr(c) for c in mapped_characters(font)] + [' ']
    chooser = random.Random(59)
    with open(path, 'w', encoding='utf-8') as text:
        for _ in range(count):
            text.write(''.join(chooser.choice(characters) for _ in range(TRACE_LINE_LENGTH)))
            text.write('\n')


def morx_font(build, work):
    """DejaVu Sans given a 'morx' table: kolminspect's Morph Input File of its features compiled
    by kolmaugment, and its 'GSUB', 'GPOS' and 'GDEF' removed, so that HarfBuzz runs the 'morx'
    too."""
    font, mif = os.path.join(work, 'DejaVuSans-morx.ttf'), os.path.join(work, 'DejaVuSans.mif')
    with open(GAUGE_FONT, 'rb') as src, open(font, 'wb') as dst:
        dst.write(src.read())
    steps = [[os.path.join(build, 'kolminspect', 'kolminspect'), '-m', mif, font],
             [os.path.join(build, 'kolmaugment', 'kolmaugment'), '-c', '-m', mif, font]]
    steps += [[os.path.join(build, 'kolmxml', 'kolmxml'), '-k', '-t', tag, font]
              for tag in ('GSUB', 'GPOS', 'GDEF')]
    for step in steps:
        subprocess.run(step, check=True, stdout=subprocess.DEVNULL)
    return font


def bench_trace(build, runs, work):
    driver = os.path.join(build, 'bench', 'trace-driver')
    header('metamorphosis tracer against hb-shape, %d lines of %d characters each (DejaVu Sans: %d)'
           % (TRACE_LINES, TRACE_LINE_LENGTH, TRACE_MORX_LINES), 'tracer', 'hb-shape')
    fonts = [(name, os.path.join(TEST_FONTS, name), TRACE_LINES) for name in TRACE_FONTS]
    fonts.append(('DejaVuSans+morx', morx_font(build, work), TRACE_MORX_LINES))
    for name, font, count in fonts:
        text = os.path.join(work, name + '.txt')
        trace_text(font, text, count)
        shape = ['hb-shape', '--no-glyph-names', '--no-positions', '--no-clusters',
                 '--text-file=' + text, font]
        compare('%s engine (-r)' % name, [driver, '-r', font, text], shape, runs, work)
        compare('%s trace to /dev/null' % name, [driver, font, text], shape, runs, work)


def bench_inspect(build, runs, work, name, font):
    kolminspect = os.path.join(build, 'kolminspect', 'kolminspect')
    out = os.path.join(work, name + '-inspect')
    os.makedirs(out, exist_ok=True)
    every = ['-n', '-U', '-c', out + '/c.xml', '-C', out + '/C.xml', '-p', out + '/p.xml',
             '-P', out + '/P.xml', '-z', out + '/z.xml', '-g', out + '/g.xml', '-m',
             out + '/m.mif', '-s', out + '/s.txt', '-u', out + '/u.txt']
    print('\n%s: kolminspect (no peer does this analysis)' % name)
    print('  %-40s %10s %9s' % ('step', 'kolminspect', 'MB'))
    steps = [('analysis', [kolminspect, font])]
    steps += [('with %s' % option, [kolminspect, option, path, font])
              for option, path in zip(every[2::2], every[3::2])]
    steps.append(('every output', [kolminspect] + every + [font]))
    for step, command in steps:
        results = [run_once(command, work) for _ in range(runs)]
        good = sorted(r for r in results if r)
        result = None if len(good) < runs else (good[len(good) // 2][0],
                                                max(r[1] for r in good))
        print('  %-40s %10s %9s' % (step, cell(result), megabytes(result)), flush=True)


def bench_startup(build, runs, work):
    header('start-up: the version line against hb-shape\'s', 'ours', 'hb-shape')
    for program in ('kolmxml', 'kolmcheck', 'kolmcompare', 'kolminspect'):
        compare(program + ' -V', [os.path.join(build, program, program), '-V'],
                ['hb-shape', '--version'], runs, work)


GAUGE_FONT = '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf'
GAUGE_LINES, GAUGE_LINE_LENGTH = 2000, 60
# A width that breaks each line into about six.
GAUGE_NARROW = 100


def gauge_lines():
    """Lines of words of ASCII letters and digits (a text script is Mac Roman), each at most
    GAUGE_LINE_LENGTH characters: at 12 points every one fits the script's width of 612."""
    letters = 'abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789'
    chooser = random.Random(7)
    lines = []
    for _ in range(GAUGE_LINES):
        words = []
        while sum(len(word) + 1 for word in words) < GAUGE_LINE_LENGTH:
            words.append(''.join(chooser.choice(letters) for _ in range(chooser.randint(1, 9))))
        lines.append(' '.join(words)[:GAUGE_LINE_LENGTH].rstrip())
    return lines


def gauge_cases(lines, width):
    """The lines as XML test cases, one a case, in DejaVu Sans at 12 points."""
    cases = ['<testCase pointSize="12" lineWidth="%d" font="DejaVuSans">%s</testCase>' %
             (width, line) for line in lines]
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<linegauge>\n' + '\n'.join(cases) +
            '\n</linegauge>\n')


def bench_gauge(build, runs, work):
    linegauge = os.path.join(build, 'linegauge', 'linegauge')
    lines = gauge_lines()
    text = os.path.join(work, 'gauge-text.txt')
    with open(text, 'w') as out:
        out.write('\n'.join(lines) + '\n')
    inputs = {
        'script': '# Font: DejaVu Sans\n' + '\n'.join(lines) + '\n',
        'narrow': '# Font: DejaVu Sans\n# Width: %d\n' % GAUGE_NARROW + '\n'.join(lines) + '\n',
        'cases.xml': gauge_cases(lines, 612),
        'narrow.xml': gauge_cases(lines, GAUGE_NARROW),
    }
    paths = {}
    for name, content in inputs.items():
        paths[name] = os.path.join(work, 'gauge-' + name)
        with open(paths[name], 'w') as out:
            out.write(content)
    header('linegauge against hb-shape, %d lines of DejaVu Sans at 12 points' % GAUGE_LINES,
           'linegauge', 'hb-shape')
    peer = ['hb-shape', '--font-size=12', '--text-file=' + text, GAUGE_FONT]
    steps = [
        ('text script / hb-shape --font-size=12', [paths['script']]),
        ('script at width %d' % GAUGE_NARROW, [paths['narrow']]),
        ('-A, %d one-line cases' % GAUGE_LINES, ['-A', paths['cases.xml']]),
        ('-A -g -p, the same cases', ['-A', '-g', '-p', paths['cases.xml']]),
        ('-A, the cases at width %d' % GAUGE_NARROW, ['-A', paths['narrow.xml']]),
    ]
    for step, arguments in steps:
        compare(step, [linegauge] + arguments, peer, runs, work)


def bench_catalog(build, runs, work):
    kolmcatalog = os.path.join(build, 'kolmcatalog', 'kolmcatalog')
    header('kolmcatalog against fc-list, the installed fonts', 'kolmcatalog', 'fc-list')
    steps = [
        ('-l', ['-l'], ['-f', '%{file}\t%{index}\n']),
        ('-p -f -l', ['-p', '-f', '-l'],
         ['-f', '%{postscriptname}\t%{fullname[0]}\t%{file}\t%{index}\n']),
        # fc-list answers the same question for every face, and names the faces that have it.
        ('-U 4E00 -l / fc-list :charset=4e00', ['-U', '4E00', '-l'],
         [':charset=4e00', 'file', 'index']),
    ]
    for step, ours, peer in steps:
        compare(step, [kolmcatalog] + ours, ['fc-list'] + peer, runs, work)
    # The same answers: each face's names and file as fc-list gives them.
    table = subprocess.run([kolmcatalog, '-p', '-f', '-l'], capture_output=True, text=True).stdout
    listed = subprocess.run(['fc-list', '-f', '%{postscriptname}\t%{fullname[0]}\t%{file}\n'],
                            capture_output=True, text=True).stdout
    ours = sorted(line.split('\t', 2)[2] for line in table.splitlines()[1:])
    theirs = sorted(listed.splitlines())
    agree = sum(1 for a, b in zip(ours, theirs) if a == b)
    print('  -p -f -l: %d of %d faces as fc-list has them (%d listed)' % (agree, len(theirs),
                                                                          len(ours)))


def main():
    build, runs, work, sections = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
    sections = sections.split(',')
    fonts = []
    for source in sys.argv[5:]:
        name = os.path.splitext(os.path.basename(source))[0]
        font = os.path.join(work, name + '.ttf')
        fonts.append((name, font, extract_font(source, font)))
    for name, font, tables in fonts:
        if 'xml' in sections:
            bench_xml(build, runs, work, name, font, tables)
        if 'check' in sections:
            bench_check(build, runs, work, name, font)
        if 'compare' in sections:
            bench_compare(build, runs, work, name, font)
    if 'trace' in sections:
        bench_trace(build, runs, work)
    if 'inspect' in sections:
        for name, font, _ in fonts:
            bench_inspect(build, runs, work, name, font)
    if 'startup' in sections:
        bench_startup(build, runs, work)
    if 'gauge' in sections:
        bench_gauge(build, runs, work)
    if 'catalog' in sections:
        bench_catalog(build, runs, work)


if __name__ == '__main__':
    main()

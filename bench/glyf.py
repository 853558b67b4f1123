#!/usr/bin/env python3
"""Times kolmxml's 'glyf' dump and fuse against the least programs that do the same work
(bench/glyf-writer.c, bench/glyf-fuser.c), after checking that they do the same work:

  check   the writer's document is kolmxml's byte for byte, the date line of the header comment
          aside; the minimal fuse of kolmxml's document gives the 'glyf', 'loca' and 'head' that
          kolmxml's fuse of it gives;
  dump    kolmxml -t glyf -o F.xml against glyf-writer, each writing the document to a file
          (and to /dev/null, which leaves out the kernel's part of writing it);
  fuse    kolmxml -t glyf -d F.xml into a copy of the font against glyf-fuser writing a new font.

The two commands of a step are timed as bench.py's measure_cpu_pair times them (peers.py too): a
first run of each under GNU time, not counted, gives its peak resident set size; then they
alternate, pair after pair, each started straight from this script (at least RUNS pairs, and
until the pair has used two seconds). The figures are the medians of the processor time (user +
system, as the kernel accounts it to the microsecond) and of the pairs' ratios, with the range of
those ratios (how much the machine moved), and the peaks.

Usage: glyf.py KOLMXML WRITER FUSER RUNS WORK FONT...   (run-glyf calls it with its defaults)
"""
import os
import re
import subprocess
import sys

from bench import extract_font, measure_cpu_pair, spread

DATE_LINE = re.compile(rb'^\tData generated \t.*$', re.MULTILINE)


def versions(kolmxml):
    """The program's and the framework's version texts of the header comment, from -V's last
    line ("kolmxml, version V, KolmVersion W")."""
    line = subprocess.run([kolmxml, '-V'], capture_output=True, text=True).stdout.splitlines()[-1]
    program, framework = line.rsplit(', ', 1)
    return program, framework


def table(path, wanted):
    data = open(path, 'rb').read()
    for i in range(int.from_bytes(data[4:6], 'big')):
        entry = data[12 + 16 * i:28 + 16 * i]
        if entry[:4] == wanted:
            offset, length = int.from_bytes(entry[8:12], 'big'), int.from_bytes(entry[12:16], 'big')
            return data[offset:offset + length]
    return None


def check(kolmxml, writer, fuser, font, work):
    """True when the two pairs do the same work on this font; says where they differ."""
    ours, least = os.path.join(work, 'kolmxml.xml'), os.path.join(work, 'writer.xml')
    subprocess.run([kolmxml, '-t', 'glyf', '-o', ours, font], check=True)
    subprocess.run([writer, font, least] + list(versions(kolmxml)), check=True)
    a = DATE_LINE.sub(b'\tData generated \t-', open(ours, 'rb').read())
    b = DATE_LINE.sub(b'\tData generated \t-', open(least, 'rb').read())
    if a != b:
        at = next((i for i, (x, y) in enumerate(zip(a, b)) if x != y), min(len(a), len(b)))
        print('  the documents differ at byte %d (line %d)' % (at, a.count(b'\n', 0, at) + 1))
        return False
    fused, built = os.path.join(work, 'fused.ttf'), os.path.join(work, 'built.ttf')
    with open(font, 'rb') as src, open(fused, 'wb') as dst:
        dst.write(src.read())
    subprocess.run([kolmxml, '-t', 'glyf', '-d', ours, fused], check=True)
    subprocess.run([fuser, font, ours, built], check=True)
    for tag in (b'glyf', b'loca', b'head'):
        if table(fused, tag) != table(built, tag):
            print("  the fused fonts' '%s' tables differ" % tag.decode())
            return False
    same = table(fused, b'glyf') == table(font, b'glyf')
    print('  same document (%d bytes, the date aside); same fused tables; the round trip gives %s'
          % (len(a), "the font's own 'glyf'" if same else "'glyf' with its records padded"))
    return True


def row(step, ours, least, runs, work):
    (kolm, other), ratios = measure_cpu_pair(ours, least, runs, work)
    if kolm is None or other is None:
        print('  %-22s failed' % step)
        return
    print('  %-22s %9.3f s %9.3f s %20s %6d %6.0f %6.0f' % (
        step, kolm[0], other[0], spread(ratios), len(ratios), kolm[1] / 1024, other[1] / 1024),
        flush=True)


def bench_font(kolmxml, writer, fuser, runs, work, source):
    name = os.path.splitext(os.path.basename(source))[0]
    font = os.path.join(work, name + '.ttf')
    extract_font(source, font)
    print('\n%s (%s)' % (name, source))
    if not check(kolmxml, writer, fuser, font, work):
        return False
    print('  %-22s %11s %11s %20s %6s %6s %6s' % ('step', 'kolmxml', 'least', 'ratio (range)',
                                                'pairs', 'MB', 'MB'))
    doc, copy = os.path.join(work, 'doc.xml'), os.path.join(work, 'copy.ttf')
    program, framework = versions(kolmxml)
    row('dump to a file', [kolmxml, '-t', 'glyf', '-o', doc, font],
        [writer, font, os.path.join(work, 'w.xml'), program, framework], runs, work)
    row('dump to /dev/null', [kolmxml, '-t', 'glyf', '-o', '/dev/null', font],
        [writer, font, '/dev/null', program, framework], runs, work)
    with open(font, 'rb') as src, open(copy, 'wb') as dst:
        dst.write(src.read())
    row('fuse', [kolmxml, '-t', 'glyf', '-d', doc, copy],
        [fuser, font, doc, os.path.join(work, 'f.ttf')], runs, work)
    return True


def main():
    kolmxml, writer, fuser, runs, work = sys.argv[1:6]
    ok = True
    for source in sys.argv[6:]:
        ok = bench_font(kolmxml, writer, fuser, int(runs), work, source) and ok
    sys.exit(0 if ok else 1)


if __name__ == '__main__':
    main()

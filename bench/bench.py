#!/usr/bin/env python3
"""Times kolmxml against ttx on every table of each font: the dump of the table to XML, the dump
with glyph names (-p) where kolmxml names glyphs only on request, and the fuse of the dumped XML
back into the font. The runs of the two programs alternate (kolmxml, ttx, kolmxml, ...), so that
a change in the machine's load falls on both; the median wall time of each counts, and the peak
is the largest resident set size of any run.

Usage: bench.py KOLMXML RUNS WORK [-t TAG,...] FONT...   (run-bench calls it with its defaults)
With -t only the tables named are timed.
"""
import os
import statistics
import struct
import subprocess
import sys
import time

# Tables whose kolmxml dump writes glyph names only under -p (ttx always writes them).
NAMED_DUMPS = {'cmap', 'glyf', 'loca', 'hmtx', 'vmtx', 'hdmx', 'post', 'kern', 'mort', 'morx'}


def extract_font(source, target):
    """Copies the first font of a collection (or a single font) into a plain file of its own, so
    that both tools read and write the same bytes; returns its table tags in file order."""
    data = open(source, 'rb').read()
    start = struct.unpack_from('>I', data, 12)[0] if data[:4] == b'ttcf' else 0
    version, count = struct.unpack_from('>IH', data, start)
    entries = [struct.unpack_from('>4sIII', data, start + 12 + 16 * i) for i in range(count)]
    header = struct.pack('>IHHHH', version, count, *struct.unpack_from('>HHH', data, start + 6))
    offset = 12 + 16 * count
    directory, body = b'', b''
    for tag, checksum, table_offset, length in entries:
        directory += struct.pack('>4sIII', tag, checksum, offset + len(body), length)
        body += data[table_offset:table_offset + length]
        body += b'\0' * (-len(body) % 4)
    open(target, 'wb').write(header + directory + body)
    return [(tag.decode('latin-1'), length) for tag, _, _, length in entries]


def run_once(command, work):
    """Wall seconds and peak kilobytes of one run; None when the command fails. The peak comes
    from GNU time, which starts the command from its own small process: a child of this script
    would count the script's memory in its peak (Linux keeps the peak across exec)."""
    peak_file = os.path.join(work, 'peak')
    start = time.perf_counter()
    status = subprocess.call(['/usr/bin/time', '-f', '%M', '-o', peak_file] + command,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    elapsed = time.perf_counter() - start
    if status != 0:
        return None
    with open(peak_file) as report:
        return elapsed, int(report.read().split()[-1])


def measure_pair(first, second, runs, work):
    """Alternates the two commands at least `runs` times each, and until the pair has run for two
    seconds (a short step gets more runs); per command (median seconds, peak KB) or None."""
    times, peaks, failed = ([], []), [0, 0], [False, False]
    total, done = 0.0, 0
    while done < runs or (total < 2.0 and done < 100):
        for side, command in enumerate((first, second)):
            if failed[side]:
                continue
            result = run_once(command, work)
            if result is None:
                failed[side] = True
                continue
            times[side].append(result[0])
            peaks[side] = max(peaks[side], result[1])
            total += result[0]
        done += 1
        if all(failed):
            break
    return [None if failed[side] else (statistics.median(times[side]), peaks[side])
            for side in (0, 1)]


def cpu_once(command):
    """User + system seconds of one run of the command, started straight from this script (a
    wrapper's own start-up would count in its time); None when the command fails."""
    child = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    return None if status != 0 else usage.ru_utime + usage.ru_stime


def measure_cpu_pair(first, second, runs, work):
    """Processor time (user + system) of the two commands, alternated: a first run of each under
    GNU time, not counted, gives its peak (a child of this script would count the script's own
    memory in its peak); then they alternate at least `runs` times each and until the pair has
    used two seconds. Per command (median seconds, peak KB) or None, and the ratio first / second
    of each pair."""
    peaks = [run_once(command, work) for command in (first, second)]
    times, ratios = ([], []), []
    total, done = 0.0, 0
    while all(peaks) and (done < runs or (total < 2.0 and done < 100)):
        pair = [cpu_once(command) for command in (first, second)]
        if None in pair:
            peaks = [peak if cost is not None else None for peak, cost in zip(peaks, pair)]
            break
        for side in (0, 1):
            times[side].append(pair[side])
        if pair[1] > 0:
            ratios.append(pair[0] / pair[1])
        total += sum(pair)
        done += 1
    return [None if not peaks[side] or not times[side] else
            (statistics.median(times[side]), peaks[side][1]) for side in (0, 1)], ratios


def spread(ratios):
    """The median of the pairs' ratios and their range."""
    if not ratios:
        return '-'
    return '%.2fx (%.2f-%.2f)' % (statistics.median(ratios), min(ratios), max(ratios))


def safe(tag):
    return tag.replace('/', '_').replace(' ', '_')


def cell(result):
    return ('%.3f s' % result[0]) if result else 'failed'


def ratio(kolm, peer):
    return ('%.1fx' % (peer[0] / kolm[0])) if kolm and peer and kolm[0] > 0 else '-'


def megabytes(result):
    return ('%.0f' % (result[1] / 1024)) if result else '-'


def bench_font(kolmxml, runs, work, source, only=None):
    name = os.path.splitext(os.path.basename(source))[0]
    font = os.path.join(work, name + '.ttf')
    tables = extract_font(source, font)
    if only:
        tables = [(tag, length) for tag, length in tables if tag in only]
    print('\n%s (%s): %d tables' % (name, source, len(tables)))
    print('  %-6s %-8s %10s %10s %8s %11s %8s %10s' %
          ('table', 'step', 'kolmxml', 'ttx', 'ratio', 'kolmxml MB', 'ttx MB', 'bytes'))
    for tag, length in tables:
        base = os.path.join(work, name + '.' + safe(tag))
        kolm_font, peer_font = base + '-k.ttf', base + '-t.ttf'
        for copy in (kolm_font, peer_font):
            with open(font, 'rb') as src, open(copy, 'wb') as dst:
                dst.write(src.read())
        steps = [('dump', [kolmxml, '-t', tag, '-o', base + '.xml', font],
                  ['ttx', '-q', '-t', tag, '-o', base + '.ttx', font])]
        if tag in NAMED_DUMPS:
            steps.append(('dump -p', [kolmxml, '-p', '-t', tag, '-o', base + '-p.xml', font],
                          ['ttx', '-q', '-t', tag, '-o', base + '.ttx', font]))
        steps.append(('fuse', [kolmxml, '-t', tag, '-d', base + '.xml', kolm_font],
                      ['ttx', '-q', '-m', peer_font, '-o', base + '-out.ttf', base + '.ttx']))
        for step, kolm_command, peer_command in steps:
            kolm, peer = measure_pair(kolm_command, peer_command, runs, work)
            print('  %-6s %-8s %10s %10s %8s %11s %8s %10d' %
                  (tag, step, cell(kolm), cell(peer), ratio(kolm, peer), megabytes(kolm),
                   megabytes(peer), length), flush=True)


def main():
    kolmxml, runs, work, fonts = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4:]
    only = None
    if fonts[:1] == ['-t']:
        only, fonts = set(fonts[1].split(',')), fonts[2:]
    for source in fonts:
        bench_font(kolmxml, runs, work, source, only)


if __name__ == '__main__':
    main()

#!/usr/bin/python3
"""Times each program on generated fonts of growing glyph count (bench/growth_font.py) and shows
how its time grows against the glyph count: it must grow linearly.

Each step runs on every size in turn (a tiny font first, then 6,000 glyphs up to 60,000), round
after round, so that a change in the machine's load falls on every size alike; the median wall
time and the median processor time (user and system) of each size count, the peak is the largest
resident set size of any run (GNU time). The growth is reckoned on the processor time, which
the load of a shared machine disturbs far less than the wall time: the tiny font's time is the
program's fixed cost (start-up, loading its data files), and the growth of a size is (time -
fixed cost) / (time at 6,000 glyphs - fixed cost), shown beside the glyph ratio N/6,000. A step
whose growth at the largest size passes 1.5 times the glyph ratio is flagged.

Usage: growth.py BUILD RUNS WORK SIZE...   (bench/run-growth calls it with its defaults)
"""
import os
import shutil
import statistics
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ left in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import growth_font  # noqa: E402

TINY = 100
BASE = 6000
FLAG_FACTOR = 1.5


class Fonts:
    """The files of one size: the font, its sample text, the copies and documents the steps
    read, all made before any timing."""

    def __init__(self, build, work, n):
        self.n = n
        self.dir = os.path.join(work, str(n))
        os.makedirs(self.dir, exist_ok=True)
        self.font = self.path('font.ttf')
        self.text = self.path('sample.txt')
        growth_font.build(n, self.font, self.text)
        self.changed = {'hmtx': self.path('changed-hmtx.ttf'),
                        'cmap': self.path('changed-cmap.ttf')}
        change_copies(self.font, self.changed)
        kolmxml = os.path.join(build, 'kolmxml', 'kolmxml')
        self.documents = {}
        for tag in ('glyf', 'cmap', 'post'):
            document = self.path(tag + '.xml')
            subprocess.check_call([kolmxml, '-t', tag, '-o', document, self.font])
            self.documents[tag] = document
        self.tags = [line.split("'")[1] for line in
                     subprocess.check_output([kolmxml, '-l', self.font], text=True).splitlines()
                     if line.startswith('\t')]
        self.cases = self.path('cases.xml')
        write_cases(self.cases, self.text, 'KolmGrowth%d' % n)
        self.fontconfig = write_fontconfig(self.dir, self.font)

    def path(self, name):
        return os.path.join(self.dir, name)

    def copy(self, name):
        """A fresh copy of the font, for a step that changes the font it is given."""
        target = self.path(name)
        shutil.copyfile(self.font, target)
        return target


def change_copies(source, targets):
    """The copies kolmcompare compares against, each with one table changed: in 'hmtx' every
    tenth glyph's advance one unit wider, in 'cmap' every tenth mapping of each subtable gone,
    so that the table's section lists a tenth of the glyphs or characters."""
    from fontTools.ttLib import TTFont
    font = TTFont(source)
    metrics = font['hmtx'].metrics
    for index, name in enumerate(font.getGlyphOrder()):
        if index % 10 == 5:
            advance, lsb = metrics[name]
            metrics[name] = (advance + 1, lsb)
    font.save(targets['hmtx'])
    font = TTFont(source)
    for subtable in font['cmap'].tables:
        subtable.cmap = {code: glyph for index, (code, glyph) in
                         enumerate(sorted(subtable.cmap.items())) if index % 10 != 3}
    font.save(targets['cmap'])


def write_cases(path, text_path, postscript_name):
    """linegauge's test cases: the sample text in lines of about 300 points, glyphs and all."""
    from xml.sax.saxutils import escape
    text = open(text_path, encoding='utf-8').read().strip()
    with open(path, 'w', encoding='utf-8') as out:
        out.write('<linegauge>\n<testCase pointSize="12" lineWidth="300" font="%s">%s</testCase>'
                  '\n</linegauge>\n' % (postscript_name, escape(text)))


def write_fontconfig(folder, font):
    """A fontconfig setup that adds the font's folder to the system's fonts (linegauge finds
    fonts through fontconfig), with a cache of its own."""
    fonts = os.path.join(folder, 'fonts')
    os.makedirs(fonts, exist_ok=True)
    shutil.copyfile(font, os.path.join(fonts, 'font.ttf'))
    config = os.path.join(folder, 'fonts.conf')
    with open(config, 'w') as out:
        out.write('<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">\n'
                  '<fontconfig><include ignore_missing="yes">/etc/fonts/fonts.conf</include>'
                  '<dir>%s</dir><cachedir>%s</cachedir></fontconfig>\n' %
                  (fonts, os.path.join(folder, 'fc-cache')))
    return config


def steps(build):
    """(name, function of Fonts giving (command, environment)) for every glyph-bound program."""
    def program(folder, name=None):
        return os.path.join(build, folder, name or folder)

    kolmxml = program('kolmxml')

    def dump_all(f):
        # One run per table, all in one timed command through a small shell loop.
        script = ' && '.join('"%s" -p -t "%s" -o "%s" "%s"' %
                             (kolmxml, tag, f.path('dump-' + tag.replace('/', '_') + '.xml'),
                              f.font) for tag in f.tags)
        return ['sh', '-c', script], None

    def fuse(tag):
        return lambda f: ([kolmxml, '-t', tag, '-d', f.documents[tag],
                           f.copy('fuse-' + tag + '.ttf')], None)

    outputs = ['-c', 'c.xml', '-C', 'cp.xml', '-p', 'p.xml', '-P', 'prop.xml', '-z', 'z.xml',
               '-g', 'add.xml', '-m', 'm.mif', '-s', 's.txt', '-u', 'u.txt']
    return [
        ('kolmxml dump, every table (-p)', dump_all),
        ("kolmxml fuse 'glyf'", fuse('glyf')),
        ("kolmxml fuse 'cmap'", fuse('cmap')),
        ("kolmxml fuse 'post'", fuse('post')),
        ("kolmcompare -p, 'hmtx' changed",
         lambda f: ([program('kolmcompare'), '-p', '-o', f.path('compare.txt'), f.font,
                     f.changed['hmtx']], None)),
        ("kolmcompare -p, 'cmap' changed",
         lambda f: ([program('kolmcompare'), '-p', '-o', f.path('compare.txt'), f.font,
                     f.changed['cmap']], None)),
        ('kolmcheck -r ewni', lambda f: ([program('kolmcheck'), '-r', 'ewni', f.font], None)),
        ('kolminspect -n, 9 outputs',
         lambda f: ([program('kolminspect'), '-n'] +
                    [o if o.startswith('-') else f.path('inspect-' + o) for o in outputs] +
                    [f.font], None)),
        ('tracer (trace-driver)',
         lambda f: ([program('bench', 'trace-driver'), f.font, f.text], None)),
        ('linegauge -A -g -p',
         lambda f: ([program('linegauge'), '-A', '-g', '-p', f.cases],
                    {'FONTCONFIG_FILE': f.fontconfig})),
        ('kolmaugment -c (on a copy)',
         lambda f: ([program('kolmaugment'), '-c', f.copy('augment.ttf')], None)),
    ]


def run_once(command, environment, work):
    """(wall seconds, processor seconds, peak kilobytes) of one run, or None when it fails. The
    command runs under GNU time, which reports the peak; the processor time (user and system) is
    the one the kernel accounts to GNU time and its child, to the microsecond (GNU time's own
    figures are in hundredths)."""
    peak_file = os.path.join(work, 'peak')
    env = dict(os.environ, **(environment or {}))
    start = time.perf_counter()
    child = subprocess.Popen(['/usr/bin/time', '-f', '%M', '-o', peak_file] + command,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    _, status, usage = os.wait4(child.pid, 0)
    elapsed = time.perf_counter() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        return None
    with open(peak_file) as report:
        peak = int(report.read().split()[-1])
    return elapsed, usage.ru_utime + usage.ru_stime, peak


def measure(step, fonts, runs, work):
    """Runs the step on every size in turn, round after round: at least `runs` rounds and until
    they have taken two seconds; per size (median wall seconds, median processor seconds, peak
    KB), or None when it failed."""
    times = {f.n: [] for f in fonts}
    cpu = {f.n: [] for f in fonts}
    peaks = {f.n: 0 for f in fonts}
    failed = set()
    for f in fonts:  # one run each first, unmeasured: the files come into the page cache
        command, environment = step(f)
        if run_once(command, environment, work) is None:
            failed.add(f.n)
    total, done = 0.0, 0
    while done < runs or (total < 2.0 and done < 30):
        for f in fonts:
            if f.n in failed:
                continue
            command, environment = step(f)
            result = run_once(command, environment, work)
            if result is None:
                failed.add(f.n)
                continue
            times[f.n].append(result[0])
            cpu[f.n].append(result[1])
            peaks[f.n] = max(peaks[f.n], result[2])
            total += result[0]
        done += 1
    return {f.n: None if f.n in failed else
            (statistics.median(times[f.n]), statistics.median(cpu[f.n]), peaks[f.n])
            for f in fonts}, done


def growth(results, n):
    """(time - fixed cost) / (time at 6,000 glyphs - fixed cost) on processor time, or None."""
    fixed, base, result = results.get(TINY), results.get(BASE), results.get(n)
    if not (fixed and base and result) or base[1] <= fixed[1]:
        return None
    return (result[1] - fixed[1]) / (base[1] - fixed[1])


def report(name, results, rounds, sizes):
    print('\n%s (median of %d rounds)' % (name, rounds))
    print('  %8s %10s %10s %8s %8s %8s' % ('glyphs', 'wall', 'processor', 'peak MB', 'growth',
                                           'glyphs'))
    for n in [TINY] + sizes:
        result = results.get(n)
        if result is None:
            print('  %8d %10s' % (n, 'failed'))
            continue
        value = growth(results, n) if n != TINY else None
        print('  %8d %8.3f s %8.3f s %8.0f %8s %8s' % (
            n, result[0], result[1], result[2] / 1024,
            '-' if value is None else '%.1fx' % value,
            '-' if n == TINY else '%.1fx' % (n / BASE)), flush=True)
    value = growth(results, sizes[-1])
    flagged = value is not None and value > FLAG_FACTOR * sizes[-1] / BASE
    if flagged:
        print('  ! grows faster than linearly (more than %.1f times the glyph ratio)' %
              FLAG_FACTOR)
    return flagged


def main():
    build, runs, work = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    sizes = sorted(int(n) for n in sys.argv[4:])
    print('generating the fonts (%s glyphs) ...' % ', '.join(str(n) for n in [TINY] + sizes),
          flush=True)
    fonts = [Fonts(build, work, n) for n in [TINY] + sizes]
    summary = []
    for name, step in steps(build):
        results, rounds = measure(step, fonts, runs, work)
        flagged = report(name, results, rounds, sizes)
        summary.append((name, results, flagged))
    print('\nsummary: median processor seconds per glyph count (the fixed cost on the tiny font '
          'first), the wall time and peak at %d glyphs, and the growth of the processor time '
          'against %.0fx the glyphs' % (sizes[-1], sizes[-1] / BASE))
    print('| program | fixed | ' + ' | '.join('%d' % n for n in sizes) +
          ' | wall at %d | peak MB | growth |' % sizes[-1])
    print('|---' * (len(sizes) + 5) + '|')
    for name, results, flagged in summary:
        cells = ['%.3f' % results[n][1] if results.get(n) else 'failed' for n in [TINY] + sizes]
        last = results.get(sizes[-1])
        value = growth(results, sizes[-1])
        print('| %s | %s | %s | %s | %s |' % (
            name, ' | '.join(cells), '%.3f' % last[0] if last else '-',
            '%.0f' % (last[2] / 1024) if last else '-',
            '-' if value is None else '%.1fx%s' % (value, ' !' if flagged else '')))


if __name__ == '__main__':
    main()

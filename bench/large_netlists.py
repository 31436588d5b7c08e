#!/usr/bin/env python3
"""Time and peak memory of the simulator program on large flat netlists: a
chain of resistors and a square resistor mesh of 10k, 100k and 1M elements,
each at its operating point with every result kept in a data file.

usage: large_netlists.py [--sizes 10000,100000,1000000] [--compare PROGRAM] [SIM]
       (SIM default: build/program/sim beside this folder; PROGRAM e.g. ngspice)

Per netlist it prints the phases from the list file's statistics: read
(netlist read in time), entry (circuit build time), setup (simulator
initialise time), solve (analysis time less data write time) and output
(the rest of the run: data file, list-file reports). Peak resident memory
is given after each stage, measured by runs that stop there: read and
entry (/check), the solution with nothing kept, and the whole run. With
--compare the same netlist runs through the other program in batch mode
writing a raw file (`PROGRAM -b -r data.raw netlist`), which gives its whole
time and peak memory.
"""
import argparse
import os
import re
import subprocess
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def chain(elements):
    lines = ['Chain of %d resistors at its operating point' % elements, 'V1 n0 0 DC 1']
    lines += ['R%d n%d n%d 1k' % (i, i - 1, i) for i in range(1, elements)]
    lines += ['R%d n%d 0 1k' % (elements, elements - 1), '.op', '.end']
    return '\n'.join(lines) + '\n'


def mesh(elements):
    """A square mesh of about `elements` resistors (two per node)."""
    size = max(2, int(round((elements / 2) ** 0.5)))

    def node(r, c):
        return 'n%d_%d' % (r, c)
    lines = ['Resistor mesh of %d x %d nodes at its operating point' % (size, size),
             'V1 %s 0 DC 1' % node(0, 0), 'RG %s 0 1' % node(size - 1, size - 1)]
    for r in range(size):
        for c in range(size):
            if c + 1 < size:
                lines.append('RH%d_%d %s %s 1k' % (r, c, node(r, c), node(r, c + 1)))
            if r + 1 < size:
                lines.append('RV%d_%d %s %s 1k' % (r, c, node(r, c), node(r + 1, c)))
    lines += ['.op', '.end']
    return '\n'.join(lines) + '\n'


def run(command, folder):
    """Wall seconds, peak resident bytes and exit code of one run."""
    start = time.perf_counter()
    child = subprocess.Popen(command, cwd=folder, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    seconds = time.perf_counter() - start
    return seconds, usage.ru_maxrss * 1024, os.waitstatus_to_exitcode(status)


def statistic(text, label):
    found = re.findall(r'^%s = ([-+0-9.eE]+)' % re.escape(label), text, re.M)
    return float(found[-1]) if found else 0.0


def phases(list_text, total):
    read = statistic(list_text, 'Netlist read in time')
    entry = statistic(list_text, 'Circuit build time')
    setup = statistic(list_text, 'Simulator initialise time')
    write = statistic(list_text, 'Data write time')
    solve = max(0.0, statistic(list_text, 'Total analysis time') - setup - write)
    output = max(0.0, total - read - entry - setup - solve)
    return read, entry, setup, solve, output


def megabytes(n):
    return n / float(1 << 20)


def measure(program, compare, name, text, folder):
    netlist = os.path.join(folder, name + '.cir')
    kept_nothing = os.path.join(folder, name + '_nothing.cir')
    with open(netlist, 'w') as f:
        f.write(text)
    with open(kept_nothing, 'w') as f:
        f.write(text.replace('\n.op\n', '\n.options KeepNone\n.op\n'))
    raw = os.path.join(folder, name + '.raw')
    _, read_peak, _ = run([program, '/check', netlist], folder)
    _, solve_peak, _ = run([program, kept_nothing], folder)
    total, peak, code = run([program, netlist, raw], folder)
    with open(os.path.splitext(netlist)[0] + '.out', encoding='latin-1') as f:
        read, entry, setup, solve, output = phases(f.read(), total)
    line = ('%-14s exit %d  total %7.2f s  read %6.2f  entry %6.2f  setup %6.2f  solve %6.2f  output %6.2f s'
            '  peak MB: entry %7.1f  solve %7.1f  whole %7.1f (%.2f KB/element)'
            % (name, code, total, read, entry, setup, solve, output, megabytes(read_peak), megabytes(solve_peak),
               megabytes(peak), peak / 1024.0 / int(name.split('_')[1])))
    raw_size = os.path.getsize(raw) if os.path.exists(raw) else 0
    line += '  data %.1f MB' % megabytes(raw_size)
    print(line, flush=True)
    for path in (raw,):
        if os.path.exists(path):
            os.remove(path)
    if compare:
        other_raw = os.path.join(folder, name + '_other.raw')
        seconds, other_peak, other_code = run([compare, '-b', '-r', other_raw, netlist], folder)
        print('%-14s %s: exit %d  total %7.2f s  peak %7.1f MB  ratio of times %.2f, of peaks %.2f'
              % ('', os.path.basename(compare), other_code, seconds, megabytes(other_peak),
                 total / seconds if seconds > 0 else 0.0, peak / other_peak if other_peak else 0.0), flush=True)
        if os.path.exists(other_raw):
            os.remove(other_raw)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('sim', nargs='?', default=os.path.join(ROOT, 'build', 'program', 'sim'))
    parser.add_argument('--sizes', default='10000,100000,1000000')
    parser.add_argument('--compare', help='another SPICE-family program run on the same netlists')
    args = parser.parse_args()
    program = os.path.abspath(args.sim)
    with tempfile.TemporaryDirectory(prefix='sim-large-') as folder:
        for size in (int(s) for s in args.sizes.split(',')):
            for kind, generate in (('chain', chain), ('mesh', mesh)):
                measure(program, args.compare, '%s_%d' % (kind, size), generate(size), folder)


if __name__ == '__main__':
    main()

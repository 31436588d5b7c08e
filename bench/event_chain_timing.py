#!/usr/bin/env python3
"""Times the event-driven engine on a chain of inverters driven by a clock
(a pulse through an analogue-to-digital bridge), beside an RC ladder of as
many sections in the same transient, and the same ladder beside a quiet
chain of as many inverters (their nodes never change after the operating
point). Prints the processor, seconds (the best of --repeat runs), the
chain's gate events per second, the ladder's time per analogue time point,
and what the quiet chain adds per analogue time point: each ladder runs for
two lengths, so that the points the longer run adds are timed apart from
the set-up and the operating point.

usage: event_chain_timing.py [--size N] [--repeat R] [SIM]   (default: 10000,
3 and build/program/sim beside this folder)
"""
import argparse
import os
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PERIOD = 100e-9
END = 2e-6


def inverter_chain(size):
    lines = ['A chain of %d inverters driven by a clock' % size,
             'V1 clk 0 PULSE(0 1 0 1n 1n %g %g)' % (PERIOD / 2, PERIOD),
             'A0 clk d0 adc',
             'RL clk 0 1k']
    for i in range(1, size + 1):
        lines.append('A%d d%d d%d inv' % (i, i - 1, i))
    lines += ['.model adc adc_bridge',
              '.model inv d_inverter rise_delay=1p fall_delay=1p out_res=0',
              '.tran %g %g' % (PERIOD / 10, END), '.end']
    return lines


def rc_ladder(size, quiet_chain, end):
    """An RC ladder of `size` sections; with `quiet_chain` also a chain of as
    many inverters from a pull-up, whose nodes settle in the operating point
    and never change."""
    lines = ['RC ladder of %d sections' % size, 'V1 n0 0 PULSE(0 1 0 1n 1n %g %g)' % (PERIOD / 2, PERIOD)]
    for i in range(1, size + 1):
        lines.append('R%d n%d n%d 1' % (i, i - 1, i))
        lines.append('C%d n%d 0 1p' % (i, i))
    if quiet_chain:
        lines += ['AQ0 q0 pu', '.model pu d_pullup', '.model inv d_inverter']
        lines += ['AQ%d q%d q%d inv' % (i, i - 1, i) for i in range(1, size + 1)]
    lines += ['.tran %g %g' % (PERIOD / 10, end), '.end']
    return lines


def processor():
    try:
        with open('/proc/cpuinfo') as f:
            for line in f:
                if line.startswith('model name'):
                    return line.split(':', 1)[1].strip()
    except OSError:
        pass
    return 'unknown processor'


def time_points(raw):
    """The number of points of the data file's transient plot."""
    with open(raw, 'rb') as f:
        header = f.read(1 << 16).decode('latin-1')
    points = 0
    for line in header.splitlines():
        if line.startswith('No. Points:'):
            points = int(line.split(':', 1)[1])
    return points


def timed(sim, folder, name, lines, repeat):
    """The best time of `repeat` runs and the number of analogue time points."""
    path = os.path.join(folder, name + '.cir')
    raw = os.path.join(folder, name + '.raw')
    with open(path, 'w') as f:
        f.write('\n'.join(lines) + '\n')
    best = None
    for _ in range(repeat):
        start = time.perf_counter()
        run = subprocess.run([sim, '/nolist', path, raw], cwd=folder, stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        elapsed = time.perf_counter() - start
        if run.returncode != 0:
            sys.exit('%s failed (exit %d)' % (name, run.returncode))
        best = elapsed if best is None else min(best, elapsed)
    return best, time_points(raw)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--size', type=int, default=10000)
    parser.add_argument('--repeat', type=int, default=3)
    parser.add_argument('sim', nargs='?', default=os.path.join(ROOT, 'build', 'program', 'sim'))
    args = parser.parse_args()
    args.sim = os.path.abspath(args.sim)
    with tempfile.TemporaryDirectory() as folder:
        chain, chain_points = timed(args.sim, folder, 'chain', inverter_chain(args.size), args.repeat)
        runs = {}
        for quiet in (False, True):
            for end in (END, 2 * END):
                runs[quiet, end] = timed(args.sim, folder, 'ladder', rc_ladder(args.size, quiet, end), args.repeat)
    edges = 2 * END / PERIOD
    print(processor())
    print('inverter chain of %d: %.3f s, %d analogue points, %.3g gate events/s'
          % (args.size, chain, chain_points, args.size * edges / chain))

    def per_point(quiet):
        (short, short_points), (long, long_points) = runs[quiet, END], runs[quiet, 2 * END]
        return (long - short) / max(long_points - short_points, 1)

    for quiet, text in ((False, 'RC ladder of %d sections' % args.size),
                        (True, 'the same ladder beside %d quiet inverters' % args.size)):
        seconds, points = runs[quiet, END]
        print('%s: %.3f s, %d analogue points; %.3g s per added point' % (text, seconds, points, per_point(quiet)))
    print('the quiet inverters add %+.3g s per analogue point (%+.1f %%)'
          % (per_point(True) - per_point(False), 100 * (per_point(True) / per_point(False) - 1)))


if __name__ == '__main__':
    main()

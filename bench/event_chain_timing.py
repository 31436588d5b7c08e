#!/usr/bin/env python3
"""Times the event-driven engine on a chain of inverters driven by a clock
(a pulse through an analogue-to-digital bridge), beside an RC ladder of as
many sections in the same transient, and the same ladder with one quiet
digital node beside it. Prints seconds, the chain's gate events per second,
and the cost of the quiet node per analogue time step.

usage: event_chain_timing.py [--size N] [SIM]   (default: 10000 and
build/program/sim beside this folder)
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


def rc_ladder(size, quiet_node):
    lines = ['RC ladder of %d sections' % size, 'V1 n0 0 PULSE(0 1 0 1n 1n %g %g)' % (PERIOD / 2, PERIOD)]
    for i in range(1, size + 1):
        lines.append('R%d n%d n%d 1' % (i, i - 1, i))
        lines.append('C%d n%d 0 1p' % (i, i))
    if quiet_node:
        lines += ['AQ q pu', '.model pu d_pullup']
    lines += ['.tran %g %g' % (PERIOD / 10, END), '.end']
    return lines


def timed(sim, folder, name, lines):
    path = os.path.join(folder, name + '.cir')
    with open(path, 'w') as f:
        f.write('\n'.join(lines) + '\n')
    start = time.perf_counter()
    run = subprocess.run([sim, '/nolist', path], cwd=folder, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL)
    elapsed = time.perf_counter() - start
    if run.returncode != 0:
        sys.exit('%s failed (exit %d)' % (name, run.returncode))
    return elapsed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--size', type=int, default=10000)
    parser.add_argument('sim', nargs='?', default=os.path.join(ROOT, 'build', 'program', 'sim'))
    args = parser.parse_args()
    args.sim = os.path.abspath(args.sim)
    with tempfile.TemporaryDirectory() as folder:
        chain = timed(args.sim, folder, 'chain', inverter_chain(args.size))
        ladder = timed(args.sim, folder, 'ladder', rc_ladder(args.size, False))
        quiet = timed(args.sim, folder, 'quiet', rc_ladder(args.size, True))
    edges = 2 * END / PERIOD
    print('inverter chain of %d: %.3f s, %.3g gate events/s' % (args.size, chain, args.size * edges / chain))
    print('RC ladder of %d sections: %.3f s' % (args.size, ladder))
    print('the same ladder with a quiet digital node: %.3f s (%+.1f %%)' % (quiet, 100 * (quiet / ladder - 1)))


if __name__ == '__main__':
    main()

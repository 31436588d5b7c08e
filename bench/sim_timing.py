#!/usr/bin/env python3
"""Times the simulator program on large generated netlists: an RC ladder of
10 000 sections in transient, a 100 x 100 resistor mesh at its operating
point, a ring oscillator of bipolar inverters and a CMOS ring oscillator
of 101 level-1 inverters in transient. Prints seconds and points per second
for each.

usage: sim_timing.py [SIM]   (default: build/program/sim beside this folder)
"""
import os
import re
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def rc_ladder(sections):
    lines = ['RC ladder of %d sections, step response' % sections,
             'V1 n0 0 PULSE(0 1 0 1n 1n 1 2)']
    for i in range(1, sections + 1):
        lines.append('R%d n%d n%d 1' % (i, i - 1, i))
        lines.append('C%d n%d 0 1n' % (i, i))
    lines += ['.tran 1u 100u', '.end']
    return '\n'.join(lines) + '\n'


def resistor_mesh(size):
    def node(r, c):
        return 'n%d_%d' % (r, c)
    lines = ['Resistor mesh of %d x %d nodes, operating point' % (size, size),
             'V1 %s 0 DC 1' % node(0, 0),
             'RG %s 0 1' % node(size - 1, size - 1)]
    for r in range(size):
        for c in range(size):
            if c + 1 < size:
                lines.append('RH%d_%d %s %s 1k' % (r, c, node(r, c), node(r, c + 1)))
            if r + 1 < size:
                lines.append('RV%d_%d %s %s 1k' % (r, c, node(r, c), node(r + 1, c)))
    lines += ['.op', '.end']
    return '\n'.join(lines) + '\n'


def bjt_ring(stages):
    """Resistor-transistor inverters in a ring, started by a base current kick."""
    lines = ['Ring oscillator of %d bipolar inverters' % stages,
             'VCC vcc 0 5',
             'IKICK 0 b1 PULSE(0 100u 0 1n 1n 5n 1)',
             '.model qm npn is=1e-16 bf=100 rb=100 tf=0.3n cje=1p cjc=1p vaf=50']
    for i in range(1, stages + 1):
        previous = 'c%d' % (i - 1 if i > 1 else stages)
        lines.append('RB%d %s b%d 10k' % (i, previous, i))
        lines.append('RC%d vcc c%d 1k' % (i, i))
        lines.append('Q%d c%d b%d 0 qm' % (i, i, i))
    lines += ['.tran 1n 10u', '.end']
    return '\n'.join(lines) + '\n'


def cmos_ring(stages):
    """An odd number of CMOS inverters in a ring, started from alternating
    initial voltages, with the devices' own gate and junction capacitances."""
    lines = ['CMOS ring oscillator of %d level-1 inverters' % stages, 'VDD vdd 0 DC 5']
    for i in range(stages):
        a, b = 'n%d' % i, 'n%d' % ((i + 1) % stages)
        lines.append('MN%d %s %s 0 0 nch W=10u L=2u AD=20p AS=20p' % (i, b, a))
        lines.append('MP%d %s %s vdd vdd pch W=20u L=2u AD=40p AS=40p' % (i, b, a))
    lines.append('.model nch NMOS (VTO=0.8 KP=50u GAMMA=0.4 LAMBDA=0.02 TOX=20n CJ=2e-4 CGSO=3e-10 CGDO=3e-10)')
    lines.append('.model pch PMOS (VTO=-0.8 KP=25u GAMMA=0.4 LAMBDA=0.02 TOX=20n CJ=2e-4 CGSO=3e-10 CGDO=3e-10)')
    lines.append('.ic v(vdd)=5 ' + ' '.join('v(n%d)=%d' % (i, 5 * (i % 2)) for i in range(stages)))
    lines += ['.tran 0.1n 200n uic', '.end']
    return '\n'.join(lines) + '\n'


def raw_points(path):
    """Points of every plot of a raw file, from the "No. Points:" lines."""
    if not os.path.exists(path):
        return 0
    text = open(path, 'rb').read().decode('latin-1')
    return sum(int(n) for n in re.findall(r'^No\. Points:\s*(\d+)', text, re.M))


def main():
    program = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, 'build', 'program', 'sim')
    cases = [('rc_ladder_10k_tran', rc_ladder(10000)), ('resistor_mesh_100x100_op', resistor_mesh(100)),
             ('bjt_ring_5_tran', bjt_ring(5)), ('cmos_ring_101_tran', cmos_ring(101))]
    with tempfile.TemporaryDirectory(prefix='sim-bench-') as folder:
        for name, text in cases:
            netlist = os.path.join(folder, name + '.cir')
            raw = os.path.join(folder, name + '.raw')
            with open(netlist, 'w') as f:
                f.write(text)
            start = time.perf_counter()
            run = subprocess.run([program, netlist, raw], cwd=folder, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            seconds = time.perf_counter() - start
            points = raw_points(raw)
            rate = points / seconds if seconds > 0 else 0.0
            print('%-26s exit %d  %8.3f s  %7d points  %10.3g points/s' % (name, run.returncode, seconds, points, rate))


if __name__ == '__main__':
    main()

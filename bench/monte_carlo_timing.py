#!/usr/bin/env python3
"""Times a Monte Carlo step against a parameter-sweep step that changes as
many values.

usage: monte_carlo_timing.py [--resistors N] [--steps S] [--repeat R] [path/to/sim]

Both netlists hold N resistors (2,000) from one source node to ground. In the
Monte Carlo netlist each is 1 kOhm with a Gaussian tolerance, drawn anew at
each of S runs (100), without a parameter log; in the sweep netlist each
takes the value of a parameter that S sweep steps change. The script prints
the processor, the best processor time (user and system, so that other
loads on the machine count less) of R runs (3) of each, and the time per
step beyond a run of one step."""
import argparse
import os
import resource
import subprocess
import tempfile


def netlist(resistors, analysis, value):
    lines = ['Timing of %d resistors' % resistors, 'V1 in 0 dc 1']
    lines += ['R%d in 0 {%s}' % (k, value) for k in range(resistors)]
    lines += ['.param p=0', analysis, '.end', '']
    return '\n'.join(lines)


def monte(resistors, steps):
    return netlist(resistors, '.dc V1 1 1 1 SWEEP monte %d nomclog' % steps, '1k*gauss(0.03)')


def sweep(resistors, steps):
    return netlist(resistors, '.dc V1 1 1 1 SWEEP param=p lin %d 1k %d' % (steps, 1000 + max(steps - 1, 1)), 'p')


def best_time(program, text, folder, repeat):
    path = os.path.join(folder, 'timing.cir')
    with open(path, 'w') as f:
        f.write(text)
    best = float('inf')
    for _ in range(repeat):
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        subprocess.run([program, path, os.path.join(folder, 'timing.raw')], cwd=folder, check=True,
                       stdout=subprocess.DEVNULL, stdin=subprocess.DEVNULL,
                       env=dict(os.environ, TMPDIR=folder))
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        best = min(best, after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime)
    return best


def processor():
    with open('/proc/cpuinfo') as f:
        for line in f:
            if line.startswith('model name'):
                return line.split(':', 1)[1].strip()
    return 'unknown'


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--resistors', type=int, default=2000)
    parser.add_argument('--steps', type=int, default=100)
    parser.add_argument('--repeat', type=int, default=3)
    parser.add_argument('sim', nargs='?', default=os.path.join(os.path.dirname(os.path.abspath(__file__)), '..',
                                                              'build-test', 'program', 'sim'))
    args = parser.parse_args()
    print('processor: %s' % processor())
    with tempfile.TemporaryDirectory() as folder:
        for name, make in (('Monte Carlo', monte), ('parameter sweep', sweep)):
            whole = best_time(args.sim, make(args.resistors, args.steps), folder, args.repeat)
            single = best_time(args.sim, make(args.resistors, 1), folder, args.repeat)
            print('%-16s %d steps of %d resistors: %.3f s, %.2f ms per step beyond the first' % (
                name, args.steps, args.resistors, whole, 1e3 * (whole - single) / max(args.steps - 1, 1)))


if __name__ == '__main__':
    main()

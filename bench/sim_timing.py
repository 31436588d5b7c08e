#!/usr/bin/env python3
"""Times the simulator program on generated netlists: RC ladder and RC mesh
in transient, a diode network in a DC sweep, a chain of bipolar inverters, a
chain of ECL buffer subcircuits at a fixed 5 ps step, a CMOS ring oscillator
of level-1 inverters, a chain of ECL buffers whose transistors carry series
resistances and substrate junctions, and a chain of op-amp macro-model filter
sections in transient, each at three sizes.

For each netlist it prints the best time of the default run, the size of the
data file, and the best time with output switched off (option KeepNone), so
that compute and output can be told apart.

With --compare PROGRAM the same netlists also run through another simulator of
the same family in batch mode (PROGRAM -b -r data.raw netlist; with output off,
PROGRAM -b netlist with a .print of one node), alternating with this one's runs; it prints both times,
their ratio, and whether the final node voltages of the two data files agree.
With --counts it instead runs each netlist once in each program with option
acct and prints their iteration and time-point counts side by side.

With --instructions each run goes through valgrind's callgrind instead, and
the numbers are the millions of instructions the program executed: a count
that a busy machine does not disturb, for comparing two builds' work.

usage: sim_timing.py [--sim SIM] [--compare PROGRAM] [--repeat N] [--cpu] [--instructions] [--counts]
                     [NAME-PATTERN ...]
  SIM defaults to build/program/sim beside this folder; a NAME-PATTERN (a
  regular expression) keeps only the netlists whose names it matches.
"""
import argparse
import os
import re
import resource
import shutil
import struct
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CPU_TIME = False
INSTRUCTIONS = False


def rc_ladder(sections):
    lines = ['RC ladder of %d sections, step response' % sections,
             'V1 n0 0 PULSE(0 1 0 1n 1n 1 2)']
    for i in range(1, sections + 1):
        lines.append('R%d n%d n%d 1' % (i, i - 1, i))
        lines.append('C%d n%d 0 1n' % (i, i))
    lines += ['.tran 1u 100u', '.end']
    return lines


def rc_mesh(size):
    """Resistors between neighbours of a square grid, a capacitor from every
    node to ground, driven at one corner and loaded at the opposite one."""
    def node(r, c):
        return 'n%d_%d' % (r, c)
    lines = ['RC mesh of %d x %d nodes, step response' % (size, size),
             'V1 in 0 PULSE(0 1 0 1n 1n 1 2)',
             'RS in %s 10' % node(0, 0),
             'RL %s 0 1k' % node(size - 1, size - 1)]
    for r in range(size):
        for c in range(size):
            if c + 1 < size:
                lines.append('RH%d_%d %s %s 100' % (r, c, node(r, c), node(r, c + 1)))
            if r + 1 < size:
                lines.append('RV%d_%d %s %s 100' % (r, c, node(r, c), node(r + 1, c)))
            lines.append('C%d_%d %s 0 1n' % (r, c, node(r, c)))
    lines += ['.tran 0.1u 10u', '.end']
    return lines


def diode_network(diodes):
    """A ladder of series resistors with a diode from every rung to ground,
    its input swept."""
    lines = ['Diode network of %d diodes, DC sweep' % diodes,
             'V1 n0 0 DC 0',
             '.model dm D (IS=1e-14 N=1.05 RS=2)']
    for i in range(1, diodes + 1):
        lines.append('R%d n%d n%d 100' % (i, i - 1, i))
        lines.append('D%d n%d 0 dm' % (i, i))
    lines += ['.dc V1 0 5 0.01', '.end']
    return lines


def bjt_chain(stages):
    """Resistor-transistor inverters in a chain, driven by a step, run until
    the step has passed every stage (about 25 ns each)."""
    end = 60e-9 * max(stages, 25)
    lines = ['Chain of %d bipolar inverters' % stages,
             'VCC vcc 0 5',
             'VIN c0 0 PULSE(0 5 0 10n 10n 1 2)',
             '.model qm npn (IS=1e-16 BF=100 RB=100 TF=0.3n CJE=1p CJC=1p VAF=50)']
    for i in range(1, stages + 1):
        lines.append('RB%d c%d b%d 10k' % (i, i - 1, i))
        lines.append('RC%d vcc c%d 1k' % (i, i))
        lines.append('Q%d c%d b%d 0 qm' % (i, i, i))
    lines += ['.tran %g %g' % (end / 1000, end), '.end']
    return lines


def ecl_fixed_step(stages):
    """ECL buffers built from one subcircuit (an emitter-coupled pair on a
    reference, an emitter follower with a pull-down) in a chain with a load
    capacitance at every output, driven by a pulse train, with the step
    held to 5 ps: every time point is a short Newton solve from a close
    prediction, so the iterations a point takes and the cost of each count."""
    lines = ['Chain of %d ECL buffers at a fixed 5 ps step' % stages,
             'VEE vee 0 -5.2',
             'VREF vref 0 -1.15',
             'VIN in0 0 PULSE(-1.55 -0.75 1n 0.2n 0.2n 2n 4.4n)',
             '.model qn NPN(IS=1e-17 BF=100 BR=1 VAF=40 IKF=20m RB=100 RE=2 RC=20 CJE=20f CJC=15f CJS=30f '
             'TF=10p TR=1n)',
             '.subckt ecl in out vref vee',
             'Q1 c1 in e vee qn',
             'Q2 c2 vref e vee qn',
             'RC1 0 c1 300',
             'RC2 0 c2 300',
             'RT e vee 1.2k',
             'Q3 0 c1 out vee qn',
             'RF out vee 2k',
             '.ends']
    for i in range(1, stages + 1):
        lines.append('X%d in%d in%d vref vee ecl' % (i, i - 1, i))
        lines.append('CL%d in%d 0 20f' % (i, i))
    lines += ['.tran 5p 37n 0 5p', '.end']
    return lines


def cmos_ring(stages):
    """An odd number of CMOS inverters in a ring, started from alternating
    initial voltages, with the devices' own gate and junction capacitances."""
    lines = ['CMOS ring oscillator of %d level-1 inverters' % stages, 'VDD vdd 0 DC 5']
    for i in range(stages):
        a, b = 'n%d' % i, 'n%d' % ((i + 1) % stages)
        lines.append('MN%d %s %s 0 0 nch W=10u L=2u AD=20p AS=20p' % (i, b, a))
        lines.append('MP%d %s %s vdd vdd pch W=20u L=2u AD=40p AS=40p' % (i, b, a))
    lines.append('.model nch NMOS (LEVEL=1 VTO=0.8 KP=50u GAMMA=0.4 LAMBDA=0.02 TOX=20n CJ=2e-4 '
                 'CGSO=3e-10 CGDO=3e-10)')
    lines.append('.model pch PMOS (LEVEL=1 VTO=-0.8 KP=25u GAMMA=0.4 LAMBDA=0.02 TOX=20n CJ=2e-4 '
                 'CGSO=3e-10 CGDO=3e-10)')
    lines.append('.ic v(vdd)=5 ' + ' '.join('v(n%d)=%d' % (i, 5 * (i % 2)) for i in range(stages)))
    lines += ['.tran 0.1n 100n uic', '.end']
    return lines


def ecl_chain(stages):
    """Emitter-coupled buffers in a chain: a differential pair with a tail
    resistor, an emitter follower driving the next stage, four input edges
    that have passed every stage by the end; transistors with
    base, emitter and collector resistances, substrate junctions and transit
    times, as bipolar designs carry them."""
    lines = ['Chain of %d ECL buffers with parasitics' % stages,
             'VEE vee 0 -5.2',
             'VBB vbb 0 -1.3',
             'VIN o0 0 PWL(0 -1.7 1n -1.7 1.2n -0.9 5n -0.9 5.2n -1.7 9n -1.7 9.2n -0.9 13n -0.9 13.2n -1.7)',
             '.model qe npn (IS=1e-16 BF=100 BR=1 RB=50 RE=2 RC=20 CJE=0.5p CJC=0.3p CJS=0.5p '
             'TF=20p TR=1n VAF=50)']
    for i in range(1, stages + 1):
        lines.append('QA%d ca%d o%d e%d vee qe' % (i, i, i - 1, i))
        lines.append('QB%d cb%d vbb e%d vee qe' % (i, i, i))
        lines.append('RT%d e%d vee 1.3k' % (i, i))
        lines.append('RCA%d 0 ca%d 300' % (i, i))
        lines.append('RCB%d 0 cb%d 300' % (i, i))
        lines.append('QF%d 0 cb%d o%d vee qe' % (i, i, i))
        lines.append('RF%d o%d vee 2k' % (i, i))
    # A step limit of the print step, so that both programs take the same time
    # points and the comparison is one of the cost per point.
    lines += ['.tran 10p %gn 0 10p' % (16 + 0.15 * stages), '.end']
    return lines


def opamp_filters(stages):
    """Active RC low-pass sections in a chain, each around an op-amp
    macro-model (input resistance, a transconductance stage into a dominant
    pole, diode output clamps, a buffered output resistance), driven by a
    square wave."""
    lines = ['Chain of %d op-amp macro-model filter sections' % stages,
             'VIN o0 0 PULSE(-1 1 0 1u 1u 50u 100u)',
             '.model dclamp D (IS=1e-15 N=1)',
             '.subckt opamp inp inn out',
             'RIN inp inn 1meg',
             'G1 0 p inp inn 1m',
             'RP p 0 100meg',
             'CP p 0 15.9n',
             'D1 p hi dclamp',
             'VHI hi 0 12',
             'D2 lo p dclamp',
             'VLO lo 0 -12',
             'E1 b 0 p 0 1',
             'RO b out 50',
             '.ends']
    for i in range(1, stages + 1):
        lines.append('R1_%d o%d m%d 10k' % (i, i - 1, i))
        lines.append('R2_%d m%d o%d 10k' % (i, i, i))
        lines.append('C2_%d m%d o%d 1n' % (i, i, i))
        lines.append('RL%d o%d 0 2k' % (i, i))
        lines.append('X%d 0 m%d o%d opamp' % (i, i, i))
    lines += ['.tran 0.2u 380u', '.end']
    return lines


CASES = [('rc_ladder', rc_ladder, (100, 1000, 10000)),
         ('rc_mesh', rc_mesh, (10, 25, 50)),
         ('diode_network', diode_network, (20, 200, 2000)),
         ('bjt_chain', bjt_chain, (10, 100, 1000)),
         ('ecl_fixed_step', ecl_fixed_step, (10, 30, 100)),
         ('cmos_ring', cmos_ring, (11, 101, 1001)),
         ('ecl_chain', ecl_chain, (10, 30, 100)),
         ('opamp_filters', opamp_filters, (10, 100, 1000))]


def with_output_off(lines):
    """The netlist with option KeepNone before its .end: no vector is kept."""
    return lines[:-1] + ['.options KeepNone', lines[-1]]


def with_one_printed_node(lines):
    """The netlist printing only the first node of its first element, for a
    simulator that in batch mode without a data file runs only what it prints."""
    analysis = next(line.split()[0][1:] for line in lines if line.lower().startswith(('.tran', '.dc')))
    return lines[:-1] + ['.print %s v(%s)' % (analysis, lines[1].split()[1]), lines[-1]]


def read_raw(path):
    """The last plot of a raw data file: {lower-case name: (type, values)}."""
    data = open(path, 'rb').read()
    plots, at = [], 0
    while at < len(data):
        names, kinds, count, points, complex_values = [], [], 0, 0, False
        while True:
            end = data.index(b'\n', at)
            line = data[at:end].decode('latin-1')
            at = end + 1
            key = line.split(':', 1)[0].strip().lower()
            if key == 'flags':
                complex_values = 'complex' in line.lower()
            elif key == 'no. variables':
                count = int(line.split(':', 1)[1])
            elif key == 'no. points':
                points = int(line.split(':', 1)[1])
            elif key == 'variables':
                for _ in range(count):
                    end = data.index(b'\n', at)
                    fields = data[at:end].decode('latin-1').split()
                    at = end + 1
                    names.append(fields[1].lower())
                    kinds.append(fields[2].lower() if len(fields) > 2 else '')
            elif key in ('binary', 'values'):
                break
        width = 2 if complex_values else 1
        if key == 'binary':
            size = 8 * width * count * points
            flat = struct.unpack('<%dd' % (width * count * points), data[at:at + size])
            at += size
        else:
            flat, body = [], data[at:].decode('latin-1').split('\n')
            consumed = 0
            while len(flat) < count * points * width and consumed < len(body):
                fields = body[consumed].replace(',', ' ').split()
                consumed += 1
                flat += [float(f) for f in (fields[1:] if len(flat) % (count * width) == 0 else fields)]
            at += len('\n'.join(body[:consumed])) + 1
        row = width * count
        plots.append({names[k]: (kinds[k], flat[width * k::row]) for k in range(count)})
    return plots[-1] if plots else {}


def final_voltage_difference(ours, theirs):
    """The largest difference of the last values of the node voltages both
    files hold, relative to the larger magnitude or 1 V, and its node."""
    worst, where, compared = 0.0, '', 0
    for name, (kind, values) in ours.items():
        if kind != 'voltage' or name.startswith('$') or not values:
            continue
        other = theirs.get(name) or theirs.get('v(%s)' % name)
        if not other or not other[1]:
            continue
        a, b = values[-1], other[1][-1]
        difference = abs(a - b) / max(1.0, abs(a), abs(b))
        compared += 1
        if difference >= worst:
            worst, where = difference, name
    return worst, where, compared


def timed(command, folder):
    """Elapsed seconds, or with CPU_TIME the processor seconds (user and
    system) of the run, which a busy machine disturbs less; and the exit status."""
    if INSTRUCTIONS:
        return instructions(command, folder)
    start, used = time.perf_counter(), resource.getrusage(resource.RUSAGE_CHILDREN)
    run = subprocess.run(command, cwd=folder, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL)
    if CPU_TIME:
        now = resource.getrusage(resource.RUSAGE_CHILDREN)
        return now.ru_utime + now.ru_stime - used.ru_utime - used.ru_stime, run.returncode
    return time.perf_counter() - start, run.returncode


def instructions(command, folder):
    """Millions of instructions the command executed, counted by callgrind,
    and its exit status."""
    out = os.path.join(folder, 'callgrind.out')
    run = subprocess.run(['valgrind', '--tool=callgrind', '--callgrind-out-file=' + out] + command, cwd=folder,
                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(out) as f:
        total = next(int(line.split()[1]) for line in f if line.startswith(('summary:', 'totals:')))
    os.remove(out)
    return total / 1e6, run.returncode


def best_of(repeat, commands, folder):
    """Runs the commands in turn, `repeat` rounds, and keeps each one's
    shortest time and its last exit status."""
    best = [float('inf')] * len(commands)
    status = [0] * len(commands)
    for _ in range(repeat):
        for k, command in enumerate(commands):
            seconds, status[k] = timed(command, folder)
            best[k] = min(best[k], seconds)
    return best, status


COUNTS = ('Total iterations', 'Transient iterations', 'Transient timepoints', 'Accepted timepoints',
          'Rejected timepoints')


def counts_of(text):
    """The statistics of COUNTS an acct report in `text` gives, by name."""
    found = {}
    for line in text.splitlines():
        name, _, value = line.partition('=')
        if name.strip() in COUNTS:
            found[name.strip()] = value.strip()
    return found


def print_counts(sim, other, name, lines, folder):
    """Runs the netlist with option acct in both programs and prints the
    counts each reports (this program's from its list file)."""
    path = os.path.join(folder, name + '_acct.cir')
    with open(path, 'w') as f:
        f.write('\n'.join(lines[:-1] + ['.options acct', lines[-1]]) + '\n')
    subprocess.run([sim, path, os.path.join(folder, 'acct.raw')], cwd=folder, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(os.path.splitext(path)[0] + '.out', errors='replace') as f:
        ours = counts_of(f.read())
    run = subprocess.run([other, '-b', '-r', os.path.join(folder, 'acct_other.raw'), path], cwd=folder,
                         stdin=subprocess.DEVNULL, capture_output=True, text=True, errors='replace')
    theirs = counts_of(run.stdout + run.stderr)
    print(name)
    for count in COUNTS:
        print('  %-22s %10s %10s' % (count, ours.get(count, '-'), theirs.get(count, '-')))
    sys.stdout.flush()


def megabytes(path):
    return os.path.getsize(path) / 1e6 if os.path.exists(path) else 0.0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('--sim', default=os.path.join(ROOT, 'build', 'program', 'sim'))
    parser.add_argument('--compare', metavar='PROGRAM', help='another simulator, run as PROGRAM -b [-r raw] netlist')
    parser.add_argument('--repeat', type=int, default=2, help='runs of each, keeping the shortest (default 2)')
    parser.add_argument('--cpu', action='store_true', help='processor seconds instead of elapsed ones')
    parser.add_argument('--instructions', action='store_true',
                        help='millions of instructions executed (under valgrind) instead of seconds')
    parser.add_argument('--counts', action='store_true', help='iteration and time-point counts of both programs')
    parser.add_argument('patterns', nargs='*', help='regular expressions of netlist names to run')
    args = parser.parse_args()
    global CPU_TIME, INSTRUCTIONS
    CPU_TIME = args.cpu
    INSTRUCTIONS = args.instructions
    if INSTRUCTIONS and not shutil.which('valgrind'):
        parser.error('--instructions needs valgrind')
    args.sim = os.path.abspath(args.sim)  # the runs start in a folder of their own
    other = shutil.which(args.compare) if args.compare else None
    if args.compare and not other:
        print('%s is not installed; timing this simulator alone' % args.compare)

    if args.counts and not other:
        parser.error('--counts needs --compare with an installed program')
    if args.counts:
        print('%-24s %10s %10s' % ('', 'sim', 'other'))
    elif other:
        unit = 'M' if INSTRUCTIONS else 's'
        print('%-20s %9s %9s %9s %8s | %9s %9s %8s | %s' % ('netlist', 'sim ' + unit, 'other ' + unit, 'ratio',
                                                          'data MB', 'sim off', 'other off', 'ratio', 'final values'))
    else:
        unit = 'M' if INSTRUCTIONS else 's'
        print('%-20s %9s %9s %9s %6s' % ('netlist', 'sim ' + unit, 'data MB', 'off ' + unit, 'exit'))
    with tempfile.TemporaryDirectory(prefix='sim-bench-') as folder:
        for family, generate, sizes in CASES:
            for size in sizes:
                name = '%s_%d' % (family, size)
                if args.patterns and not any(re.search(p, name) for p in args.patterns):
                    continue
                lines = generate(size)
                if args.counts:
                    print_counts(args.sim, other, name, lines, folder)
                    continue
                paths = {}
                for variant, text in (('on', lines), ('off', with_output_off(lines)), ('other', lines),
                                      ('other_off', with_one_printed_node(lines))):
                    paths[variant] = os.path.join(folder, '%s_%s.cir' % (name, variant))
                    with open(paths[variant], 'w') as f:
                        f.write('\n'.join(text) + '\n')
                sim_raw = os.path.join(folder, name + '_sim.raw')
                other_raw = os.path.join(folder, name + '_other.raw')
                commands = [[args.sim, paths['on'], sim_raw], [args.sim, paths['off'], os.path.join(folder, 'off.raw')]]
                if other:
                    commands += [[other, '-b', '-r', other_raw, paths['other']], [other, '-b', paths['other_off']]]
                best, status = best_of(args.repeat, commands, folder)
                if not other:
                    print('%-20s %9.3f %9.1f %9.3f %6s' % (name, best[0], megabytes(sim_raw), best[1],
                                                           '%d/%d' % (status[0], status[1])))
                    os.remove(sim_raw) if os.path.exists(sim_raw) else None
                    continue
                try:
                    worst, node, compared = final_voltage_difference(read_raw(sim_raw), read_raw(other_raw))
                    verdict = ('same (%d nodes, %.1e)' % (compared, worst) if compared and worst < 1e-3 else
                               'DIFFER at %s by %.1e' % (node, worst) if compared else 'no common node')
                except (OSError, ValueError, struct.error) as error:
                    verdict = 'unreadable data file (%s)' % error
                if any(status):
                    verdict += '; exit status %s' % status
                print('%-20s %9.3f %9.3f %9.2f %8.1f | %9.3f %9.3f %8.2f | %s' % (
                    name, best[0], best[2], best[0] / best[2], megabytes(sim_raw), best[1], best[3],
                    best[1] / best[3], verdict))
                sys.stdout.flush()
                for path in (sim_raw, other_raw):
                    if os.path.exists(path):
                        os.remove(path)


if __name__ == '__main__':
    main()

#!/usr/bin/env python3
"""Runs the simulator program on one end-to-end case and checks its results
against closed forms.

usage: check_netlist.py SIM CASE
       check_netlist.py --list      (the names of every case, one a line)

Each case copies its netlist (or writes a generated one) into a scratch folder,
runs `SIM netlist out.raw` there with a time limit, and checks the exit code,
the messages, the list file and the values of the raw data file (binary
SPICE raw: a text header per plot, then the points as little-endian doubles).
The cases are those below and those of every tests/netlists/<topic>/cases.py,
whose netlists sit beside it.
"""
import importlib.util
import math
import os
import resource
import shutil
import struct
import subprocess
import sys
import tempfile

from netlist_checks import Case, SkipCase, check_close, column, near, only_plot, read_raw

HERE = os.path.dirname(os.path.abspath(__file__))
TIME_LIMIT = 120
SKIPPED = 77  # the exit code CTest takes for a skipped test


def check_divider_op(plots):
    plot = only_plot(plots, 'operating point')
    check_close('v(out)', column(plot, 'v(out)', 'out')[0], 2.5, 1e-9)
    check_close('v(in)', column(plot, 'v(in)', 'in')[0], 10.0, 1e-9)
    # The source's current flows out of its positive terminal: -10 V / 4k.
    check_close('i(V1)', column(plot, 'v1#p')[0], -2.5e-3, 1e-9)


def check_rc_step(plots):
    plot = only_plot(plots, 'transient')
    times = column(plot, 'time')
    out = column(plot, 'v(out)', 'out')
    tau = 1e3 * 1e-6
    if len(times) < 20 or times[0] != 0.0 or not near(times[-1], 5e-3, 1e-9):
        raise AssertionError('%d points from %r to %r, expected at least 20 from 0 to 5 ms'
                             % (len(times), times[0], times[-1]))
    for t, v in zip(times, out):
        # The 1 ns rise of the source and the truncation tolerances.
        check_close('v(out) at %g s' % t, v, 1.0 - math.exp(-t / tau), 0.0, 1e-3)


def check_rc_lowpass(plots):
    plot = only_plot(plots, 'ac analysis')
    frequencies = [f.real for f in column(plot, 'frequency')]
    out = column(plot, 'v(out)', 'out')
    if len(frequencies) != 51 or not near(frequencies[0], 1.0, 1e-12) or not near(frequencies[-1], 1e5, 1e-9):
        raise AssertionError('frequencies %r ... %r (%d points), expected 1 Hz to 100 kHz, 51 points'
                             % (frequencies[0], frequencies[-1], len(frequencies)))
    for f, h in zip(frequencies, out):
        expected = 1.0 / complex(1.0, 2.0 * math.pi * f * 1e3 * 1e-6)
        check_close('|v(out)| at %g Hz' % f, abs(h), abs(expected), 1e-9)
        check_close('phase of v(out) at %g Hz' % f, math.atan2(h.imag, h.real),
                    math.atan2(expected.imag, expected.real), 1e-9, 1e-12)


def check_kept_quantity_ac(plots):
    # The voltage over R1, kept by name: complex, 1 - 1/(1 + j w R C).
    plot = only_plot(plots, 'ac analysis')
    for f, vd in zip(column(plot, 'frequency'), column(plot, 'r1#vd')):
        jwrc = complex(0.0, 2.0 * math.pi * f.real * 1e3 * 1e-6)
        check_close('|r1#vd - j w R C / (1 + j w R C)| at %g Hz' % f.real, abs(vd - jwrc / (1.0 + jwrc)), 0.0, 0.0,
                    1e-9)


def rc_lowpass_keep(folder):
    path = os.path.join(folder, 'rc_lowpass_keep.cir')
    with open(os.path.join(HERE, 'rc_lowpass_ac.cir')) as f:
        text = f.read()
    with open(path, 'w') as f:
        f.write(text.replace('.end', '.keep R1#vd\n.end'))
    return path


def check_divider_dc(plots):
    plot = only_plot(plots, 'dc transfer')
    sweep = column(plot, 'v1', 'v-sweep', 'v(v1)')
    out = column(plot, 'v(out)', 'out')
    if len(sweep) != 11:
        raise AssertionError('%d points, expected 11' % len(sweep))
    for i, (v1, v) in enumerate(zip(sweep, out)):
        check_close('sweep value %d' % i, v1, 0.5 * i, 1e-12, 1e-15)
        check_close('v(out) at V1 = %g' % v1, v, v1 / 2.0, 1e-9, 1e-15)


def check_param_dc(plots):
    plot = only_plot(plots, 'dc transfer')
    sweep = column(plot, '#rval')
    out = column(plot, 'v(out)', 'out')
    if len(sweep) != 3:
        raise AssertionError('%d points, expected 3' % len(sweep))
    for i, (r2, v) in enumerate(zip(sweep, out)):
        check_close('rval at point %d' % i, r2, 1e3 * (i + 1), 1e-12)
        # The swept parameter reaches the resistor: V(out) = 10 R2 / (1k + R2).
        check_close('v(out) at rval = %g' % r2, v, 10.0 * r2 / (1e3 + r2), 1e-9)


def check_ddt_sdt(plots):
    plot = only_plot(plots, 'transient')
    times = column(plot, 'time')
    derivative = column(plot, 'v(d)', 'd')
    integral = column(plot, 'v(s)', 's')
    omega = 2.0 * math.pi * 1e3
    if len(times) < 200:
        raise AssertionError('%d points, expected at least 200 (10 us steps over 2 ms)' % len(times))
    # The operating point is a DC solution: no derivative yet.
    check_close('ddt at 0', derivative[0], 0.0, 0.0, 1e-12)
    for t, d, s in list(zip(times, derivative, integral))[1:]:
        # d/dt sin(wt) and its integral from 0, within the truncation error of
        # the integration (under 0.1 % of the amplitude at 10 us steps).
        check_close('ddt at %g s' % t, d, omega * math.cos(omega * t), 0.0, 2e-3 * omega)
        check_close('sdt at %g s' % t, s, (1.0 - math.cos(omega * t)) / omega, 0.0, 2e-3 / omega)


def check_ddt_sdt_ac(plots):
    plot = only_plot(plots, 'ac analysis')
    frequencies = [f.real for f in column(plot, 'frequency')]
    derivative = column(plot, 'v(d)', 'd')
    integral = column(plot, 'v(s)', 's')
    if len(frequencies) != 3:
        raise AssertionError('%d frequencies, expected 3' % len(frequencies))
    for f, d, s in zip(frequencies, derivative, integral):
        jw = complex(0.0, 2.0 * math.pi * f)
        check_close('|ddt - j w| at %g Hz' % f, abs(d - jw), 0.0, 0.0, 1e-9 * abs(jw))
        check_close('|sdt - 1/(j w)| at %g Hz' % f, abs(s - 1.0 / jw), 0.0, 0.0, 1e-9 / abs(jw))


def check_ic_expression(plots):
    plot = only_plot(plots, 'transient')
    times = column(plot, 'time')
    out = column(plot, 'v(out)', 'out')
    # The discharge from 2 * vhalf = 1 V.
    if len(times) < 20 or times[0] > 2e-6:
        raise AssertionError('%d points from %r, expected at least 20 from the start' % (len(times), times[0]))
    for t, v in zip(times, out):
        check_close('v(out) at %g s' % t, v, math.exp(-t / 1e-3), 0.0, 1e-3)


def check_rc_step_table(text):
    """The "Tabulated Vectors" table of the list file: time and v(out) every
    50 us from 0 to 5 ms, interpolated from the computed points."""
    lines = text.splitlines()
    titles = [i for i, line in enumerate(lines) if 'Tabulated Vectors' in line]
    if len(titles) != 1:
        raise AssertionError('%d "Tabulated Vectors" titles in the list file, expected 1' % len(titles))
    heading = next(i for i in range(titles[0], len(lines)) if lines[i].split()[:1] == ['Time'])
    if lines[heading].split() != ['Time', 'v(out)']:
        raise AssertionError('table heading %r, expected Time and v(out)' % lines[heading])
    rows = []
    for line in lines[heading + 1:]:
        fields = line.split()
        if len(fields) != 2:
            break
        rows.append((float(fields[0]), float(fields[1])))
    if len(rows) != 101:
        raise AssertionError('%d table rows, expected 101' % len(rows))
    tau = 1e3 * 1e-6
    for i, (t, v) in enumerate(rows):
        check_close('table time %d' % i, t, i * 50e-6, 1e-9, 1e-15)
        check_close('table v(out) at %g s' % t, v, 1.0 - math.exp(-t / tau), 0.0, 1e-3)


def binary_garbage(folder):
    path = os.path.join(folder, 'garbage.cir')
    with open(path, 'wb') as f:
        f.write(bytes((i * 7919 + 13) % 256 for i in range(64 * 1024)))
    return path


def long_line(folder):
    path = os.path.join(folder, 'long_line.cir')
    with open(path, 'w') as f:
        f.write('A netlist with one line of 10 MB\nR1 in 0 ' + '1' * (10 * 1024 * 1024) + '\n.op\n.end\n')
    return path


def unreadable(folder):
    # A folder in place of the file: unreadable as a netlist even for root.
    path = os.path.join(folder, 'unreadable.cir')
    os.mkdir(path)
    return path


# The cases of this folder; the topic folders add theirs.
CASES = {
    'divider_op': Case('divider_op.cir', check=check_divider_op),
    'rc_step_tran': Case('rc_step_tran.cir', check=check_rc_step),
    'rc_step_print': Case('rc_step_tran.cir', list_check=check_rc_step_table),
    'rc_lowpass_ac': Case('rc_lowpass_ac.cir', check=check_rc_lowpass),
    'rc_lowpass_ac_kept_quantity': Case(rc_lowpass_keep, check=check_kept_quantity_ac),
    'divider_dc': Case('divider_dc.cir', check=check_divider_dc),
    'param_dc': Case('param_dc.cir', check=check_param_dc),
    'ddt_sdt_tran': Case('ddt_sdt_tran.cir', check=check_ddt_sdt),
    'ddt_sdt_ac': Case('ddt_sdt_ac.cir', check=check_ddt_sdt_ac),
    'ic_expression_tran': Case('ic_expression_tran.cir', check=check_ic_expression),
    'unknown_device': Case('unknown_device.cir', exit_code=1, message='Q1'),
    'missing_file': Case(lambda folder: os.path.join(folder, 'missing.cir'), exit_code=1,
                         message='Cannot open netlist file', list_file=False),
    'unreadable_file': Case(unreadable, exit_code=1, message='Cannot open netlist file', list_file=False),
    'empty_netlist': Case('empty.cir', exit_code=1, list_file=None),
    'no_analysis': Case('no_analysis.cir', exit_code=1, list_file=None),
    'binary_garbage': Case(binary_garbage, exit_code=1, list_file=None),
    'long_line': Case(long_line, exit_code=1, list_file=None),
}


def all_cases():
    """Every case by name, with the folder its netlist and files sit in."""
    cases = {name: (case, HERE) for name, case in CASES.items()}
    for topic in sorted(os.listdir(HERE)):
        path = os.path.join(HERE, topic, 'cases.py')
        if not os.path.isfile(path):
            continue
        spec = importlib.util.spec_from_file_location('cases_' + topic, path)
        module = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(module)
        for name, case in module.CASES.items():
            if name in cases:
                sys.exit('check_netlist: case %s is defined twice' % name)
            cases[name] = (case, os.path.join(HERE, topic))
    return cases


def main():
    sys.path.insert(0, HERE)
    cases = all_cases()
    if sys.argv[1:] == ['--list']:
        print('\n'.join(cases))
        return
    if len(sys.argv) != 3 or sys.argv[2] not in cases:
        sys.exit(__doc__ + '\ncases: ' + ' '.join(cases))
    program, name = os.path.abspath(sys.argv[1]), sys.argv[2]
    case, home = cases[name]
    folder = tempfile.mkdtemp(prefix='sim-netlist-')
    try:
        try:
            if case.program:
                program = case.program(folder, program)
            if callable(case.netlist):
                netlist = case.netlist(folder)
        except SkipCase as e:
            print('%s: skipped, %s' % (name, e))
            sys.exit(SKIPPED)
        if not callable(case.netlist):
            netlist = os.path.join(folder, case.netlist)
            shutil.copy(os.path.join(home, case.netlist), netlist)
        for extra in case.files:
            shutil.copy(os.path.join(home, extra), os.path.join(folder, extra))
        failures = []
        # The machine's own configuration (user options, say) stays out of the case.
        environment = dict(os.environ, TMPDIR=folder, XDG_CONFIG_HOME=os.path.join(folder, 'config'),
                           XDG_DATA_HOME=os.path.join(folder, 'data'))
        environment.update(case.environment(folder) if case.environment else {})
        for earlier in case.before:
            shutil.copy(os.path.join(home, earlier), os.path.join(folder, earlier))
            run = subprocess.run([program, earlier], cwd=folder, stdin=subprocess.DEVNULL, capture_output=True,
                                 timeout=TIME_LIMIT, env=environment)
            if run.returncode != 0:
                failures.append('%s: exit code %d, expected 0' % (earlier, run.returncode))
        raw = os.path.join(folder, case.data_file) if case.data_file else None
        run = subprocess.run([program, *case.switches, netlist, *([raw] if raw else [])], cwd=folder,
                             stdin=subprocess.DEVNULL, capture_output=True, timeout=TIME_LIMIT, env=environment)
        output = run.stdout.decode('latin-1') + run.stderr.decode('latin-1')
        if run.returncode != case.exit_code:
            failures.append('exit code %d, expected %d' % (run.returncode, case.exit_code))
        if not run.stdout.decode('latin-1').rstrip('\n').endswith('\nComplete'):
            failures.append('standard output does not end with the line "Complete"')
        if case.exit_code != 0 and len(output.strip().splitlines()) < 2:
            failures.append('no message before "Complete"')
        if case.message and case.message not in output:
            failures.append('messages do not mention "%s"' % case.message)
        list_path = os.path.splitext(netlist)[0] + '.out'
        if case.list_file is not None and os.path.exists(list_path) != case.list_file:
            failures.append('list file %s %s' % (list_path, 'missing' if case.list_file else 'written'))
        peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss * 1024
        if case.max_memory and peak > case.max_memory:
            failures.append('peak resident size %d MB, expected at most %d MB'
                            % (peak >> 20, case.max_memory >> 20))
        if case.folder_check and not failures:
            try:
                case.folder_check(folder, output)
            except (AssertionError, ValueError, OSError) as e:
                failures.append(str(e))
        if case.check and not failures:
            try:
                case.check(read_raw(raw))
            except (AssertionError, ValueError, OSError, struct.error) as e:
                failures.append(str(e))
        if case.list_check and not failures:
            try:
                with open(list_path, encoding='latin-1') as f:
                    case.list_check(f.read())
            except (AssertionError, ValueError, OSError, StopIteration) as e:
                failures.append(str(e) or 'no table heading in the list file')
        if failures:
            print('--- output of %s:\n%s' % (name, output[-4000:]))
            print('\n'.join('FAILED: ' + f for f in failures))
            sys.exit(1)
        print('%s: passed' % name)
    finally:
        if case.cleanup:
            case.cleanup(folder)
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == '__main__':
    main()

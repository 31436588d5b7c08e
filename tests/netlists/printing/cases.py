"""End-to-end cases of printed results: the .print requests of each analysis
tabulated in the list file under the "Tabulated Vectors" box, with the
sweep's values first and one column per requested value (two for a complex
one: its real and imaginary parts), checked against closed forms."""
import cmath
import math

from netlist_checks import Case, check_close

FOUR_K_T = 4 * 1.3806226e-23 * 300.15  # the devices' Boltzmann constant at 27 degrees Celsius
R_OUT = 1e3 * 3e3 / 4e3  # the divider's output resistance, R1 parallel to R2
GAIN = 3e3 / 4e3  # the divider's voltage gain


def read_table(text, card):
    """The one table of the list file: its column titles and its rows."""
    lines = text.splitlines()
    boxes = [i for i, line in enumerate(lines) if 'Tabulated Vectors' in line]
    if len(boxes) != 1:
        raise AssertionError('%d "Tabulated Vectors" boxes, expected 1' % len(boxes))
    header = 'Analysis card: "%s"' % card
    if header not in lines[boxes[0] + 2]:
        raise AssertionError('box line %r, expected the header %r' % (lines[boxes[0] + 2], header))
    if any(line.startswith('Cannot evaluate') for line in lines):
        raise AssertionError('a value could not be evaluated')
    heading = boxes[0] + 5
    titles = lines[heading].split()
    rows = []
    for line in lines[heading + 1:]:
        fields = line.split()
        if len(fields) != len(titles):
            break
        rows.append([float(f) for f in fields])
    return titles, rows


def table_check(card, titles, expected_rows):
    """Checks the titles and each row against the function of its first value."""
    def check(text):
        got_titles, rows = read_table(text, card)
        if got_titles != titles:
            raise AssertionError('titles %s, expected %s' % (got_titles, titles))
        sweep = [row[0] for row in rows]
        if len(rows) != len(expected_rows):
            raise AssertionError('sweep %s, expected %d rows' % (sweep, len(expected_rows)))
        for row, (x, values) in zip(rows, expected_rows):
            check_close('sweep value', row[0], x, 1e-6)
            for title, got, want in zip(titles[1:], row[1:], values):
                check_close('%s at %g' % (title, x), got, want, 2e-5, 1e-12 * max(1.0, abs(want)))
    return check


def lowpass(f):
    h = 1.0 / complex(1.0, 2 * math.pi * f * 1e-3)
    return [20 * math.log10(abs(h)), math.degrees(cmath.phase(h)), abs(h), h.real, h.imag, abs(h)]


def stepped_check(card, step_titles, titles, expected_rows):
    """Checks one table per step: its title, its column titles and each row
    against the function of the step's index and the row's first value."""
    def check(text):
        lines = text.splitlines()
        read_table(text, card)  # one box with the card; no value left out
        for step, title in enumerate(step_titles):
            at = [i for i, line in enumerate(lines) if line.strip() == title]
            if len(at) != 1:
                raise AssertionError('%d step titles %r, expected 1' % (len(at), title))
            if lines[at[0] + 1].split() != titles:
                raise AssertionError('titles %s, expected %s' % (lines[at[0] + 1].split(), titles))
            rows = []
            for line in lines[at[0] + 2:]:
                fields = line.split()
                if len(fields) != len(titles):
                    break
                rows.append([float(f) for f in fields])
            want = expected_rows(step)
            if len(rows) != len(want):
                raise AssertionError('%s: %d rows, expected %d' % (title, len(rows), len(want)))
            for row, (x, values) in zip(rows, want):
                check_close('%s sweep value' % title, row[0], x, 1e-6, 1e-12)
                for name, got, expected in zip(titles[1:], row[1:], values):
                    check_close('%s %s at %g' % (title, name, x), got, expected, 2e-3, 1e-3)
    return check


def check_group_delay(text):
    """The group delay of the low-pass from the phase's differences between
    neighbouring frequencies (10 Hz apart): where a neighbour lies on each
    side, the central difference of the phase -atan(w RC), within 1 % of the
    closed form RC / (1 + (w RC)^2)."""
    titles, rows = read_table(text, '.ac lin 201 0 2k')
    if titles != ['Frequency', 'vg(out)'] or len(rows) != 201:
        raise AssertionError('titles %s and %d rows, expected Frequency, vg(out) and 201' % (titles, len(rows)))
    def phase(f):
        return -math.atan(2 * math.pi * f * 1e-3)
    for f, delay in rows[1:-1]:
        difference = -(phase(f + 10) - phase(f - 10)) / (2 * math.pi * 20)
        check_close('group delay at %g Hz' % f, delay, difference, 1e-6)
        w_rc = 2 * math.pi * f * 1e-3
        check_close('group delay at %g Hz' % f, delay, 1e-3 / (1 + w_rc * w_rc), 1e-2)


ONOISE = math.sqrt(FOUR_K_T * R_OUT)

CASES = {
    'print_dc': Case('print_dc.cir', data_file=None, list_check=table_check(
        '.dc V1 0 4 1', ['V1', 'v(out)', 'v(in,out)', 'I(R2#p)'],
        [(v, [GAIN * v, (1 - GAIN) * v, GAIN * v / 3e3]) for v in range(5)])),
    'print_ac': Case('print_ac.cir', data_file=None, list_check=table_check(
        '.ac dec 1 10 100k', ['Frequency', 'vdb(out)', 'vp(out)', 'vm(out)', 'vr(out)', 'vi(out)', 'v(out)'],
        [(f, lowpass(f)) for f in (10, 100, 1e3, 1e4, 1e5)])),
    'print_noise': Case('print_noise.cir', data_file=None, list_check=table_check(
        '.noise v(out) V1 dec 1 10 1k', ['Frequency', 'onoise', 'inoise', 'db(onoise)'],
        [(f, [ONOISE, ONOISE / GAIN, 20 * math.log10(ONOISE)]) for f in (10, 100, 1e3)])),
    'print_tf': Case('print_tf.cir', data_file=None, list_check=table_check(
        '.tf v(out) V1', ['Frequency', 'Re(V1#Vgain)', 'Im(V1#Vgain)', 'Re(Zout)', 'Re(Zin)', 'Im(Zin)'],
        [(0, [GAIN, 0, R_OUT, 4e3, 0])])),
    'print_ac_delay': Case('print_ac_delay.cir', data_file=None, list_check=check_group_delay),
    # Each step is tabulated at even steps of its own time, from its own start.
    'print_sweep_tran': Case('print_sweep_tran.cir', data_file=None, list_check=stepped_check(
        '.tran 0.5m 2m SWEEP param rval list 1k 2k', ['rval=1k', 'rval=2k'], ['Time', 'v(out)'],
        lambda step: [(t, [1 - math.exp(-t / ((1 + step) * 1e-3))]) for t in (0, 0.5e-3, 1e-3, 1.5e-3, 2e-3)])),
    'print_sweep_ac': Case('print_sweep_ac.cir', data_file=None, list_check=stepped_check(
        '.ac dec 1 10 1k SWEEP param rval list 1k 2k 4k', ['rval=1k', 'rval=2k', 'rval=4k'], ['Frequency', 'vm(out)'],
        lambda step: [(f, [1 / abs(complex(1, 2 * math.pi * f * 1e-6 * 1e3 * 2 ** step))]) for f in (10, 100, 1e3)])),
}

"""What the end-to-end cases share: the raw-file reader and the checks of
values against closed forms. A folder of cases (tests/netlists/<topic>/cases.py)
imports these and defines CASES in the form check_netlist.py describes."""
import dataclasses
import os
import struct
from typing import Callable, Optional, Sequence, Union


@dataclasses.dataclass
class Case:
    """One run of the program. `netlist` is a file name beside the cases file
    that defines the case, or a function of the scratch folder that writes the
    netlist there and returns its path. `check` gets the plots of the data
    file, `list_check` the text of the list file; `message` is text the
    program's output must hold; `list_file` says whether a list file must be
    (True) or must not be (False) left, None that either will do. `files` are
    further files beside the netlist (libraries, includes) copied with it;
    `switches` go on the command line before the netlist. `data_file` is the
    data file named on the command line, relative to the scratch folder
    (None: none). `environment` gives variables the program gets, from the
    scratch folder; `folder_check` gets the scratch folder and the program's
    output after the run; `cleanup` runs on the scratch folder at the end,
    whatever happened; `max_memory` bounds the program's peak resident size
    in bytes. `before` are netlists beside the cases file run first in the
    same folder, without a data file, each of which must succeed. `program`
    gets the scratch folder and the program's path and gives the program to
    run instead (a copy beside libraries of its own, say). The scratch
    folder is the runs' folder for temporary data files. A netlist or program
    function raises SkipCase where the case cannot run."""
    netlist: Union[str, Callable[[str], str]]
    exit_code: int = 0
    check: Optional[Callable] = None
    message: Optional[str] = None
    list_file: Optional[bool] = True
    list_check: Optional[Callable[[str], None]] = None
    files: Sequence[str] = ()
    switches: Sequence[str] = ()
    data_file: Optional[str] = 'out.raw'
    environment: Optional[Callable[[str], dict]] = None
    folder_check: Optional[Callable[[str, str], None]] = None
    cleanup: Optional[Callable[[str], None]] = None
    max_memory: Optional[int] = None
    before: Sequence[str] = ()
    program: Optional[Callable[[str, str], str]] = None


class SkipCase(Exception):
    """Raised by a netlist function when the case cannot run here."""


def temp_data_folder(folder):
    """The private folder of the runs' temporary data below a case's TMPDIR."""
    return os.path.join(folder, 'QuorvaneTempData-%d' % os.getuid())


def keep_temp_data(folder):
    """The environment of a case that looks into its runs' temporary data
    after they end: its user options keep that data."""
    config = os.path.join(folder, 'config')
    os.makedirs(os.path.join(config, 'sim'), exist_ok=True)
    with open(os.path.join(config, 'sim', 'options'), 'w') as f:
        f.write('SimDataGroupDelete=Keep\n')
    return {'XDG_CONFIG_HOME': config}


def netlist_text(name, text):
    """A Case netlist: `text` written into the scratch folder as name.cir (UTF-8)."""
    def write(folder):
        path = os.path.join(folder, name + '.cir')
        with open(path, 'w', encoding='utf-8') as f:
            f.write(text)
        return path
    return write


def written(name, text):
    """A Case netlist (or file) function writing `text` under `name` in the
    scratch folder (Latin-1, so that any byte of a hostile text stands)."""
    def write(folder):
        path = os.path.join(folder, name)
        with open(path, 'w', encoding='latin-1') as f:
            f.write(text)
        return path
    return write


def small_sanitizer_quarantine(folder):
    """The environment of a case with a memory limit: under the address
    sanitizer, freed memory is held back only up to 16 MB, so that the
    limit measures what the program keeps."""
    options = os.environ.get('ASAN_OPTIONS', '')
    return {'ASAN_OPTIONS': (options + ':' if options else '') + 'quarantine_size_mb=16'}


def read_raw(path):
    """The plots of a binary raw file: a list of dicts with 'name', 'flags',
    'variables' (lower-cased names) and 'points' (one list of values per
    point; complex values as Python complex numbers)."""
    data = open(path, 'rb').read()
    plots, pos = [], 0
    while pos < len(data):
        end = data.find(b'Binary:\n', pos)
        if end < 0:
            raise ValueError('raw file: no "Binary:" line after offset %d' % pos)
        header = data[pos:end].decode('latin-1').splitlines()
        pos = end + len(b'Binary:\n')
        plot = {'name': '', 'flags': '', 'variables': []}
        count = points = 0
        in_variables = False
        for line in header:
            if in_variables and line.startswith(('\t', ' ')):
                fields = line.split()
                plot['variables'].append(fields[1].lower())
                continue
            in_variables = False
            key, _, value = line.partition(':')
            value = value.strip()
            if key == 'Plotname':
                plot['name'] = value
            elif key == 'Flags':
                plot['flags'] = value.lower()
            elif key == 'No. Variables':
                count = int(value)
            elif key == 'No. Points':
                points = int(value)
            elif key == 'Variables':
                in_variables = True
        if len(plot['variables']) != count:
            raise ValueError('raw file: %d variables listed, %d announced' % (len(plot['variables']), count))
        complex_values = 'complex' in plot['flags']
        per_value = 16 if complex_values else 8
        size = count * points * per_value
        values = struct.unpack_from('<%dd' % (size // 8), data, pos)
        pos += size
        rows = []
        step = 2 * count if complex_values else count
        for p in range(points):
            row = values[p * step:(p + 1) * step]
            rows.append([complex(row[2 * i], row[2 * i + 1]) for i in range(count)] if complex_values else list(row))
        plot['points'] = rows
        plots.append(plot)
    return plots


def column(plot, *names):
    """The values of the first variable of the plot with one of the names."""
    for name in names:
        if name in plot['variables']:
            i = plot['variables'].index(name)
            return [row[i] for row in plot['points']]
    raise AssertionError('plot "%s" has none of %s among %s' % (plot['name'], names, plot['variables']))


def only_plot(plots, word):
    """The plot whose name begins with `word` (letter case ignored)."""
    found = [p for p in plots if p['name'].lower().startswith(word)]
    if len(found) != 1:
        raise AssertionError('expected one plot named like "%s", found %s' % (word, [p['name'] for p in plots]))
    return found[0]


def analogue_plot(plots, word):
    """The group's own plot, the first: the plots of digital nodes follow it."""
    if not plots or not plots[0]['name'].lower().startswith(word):
        raise AssertionError('the first plot is not named like "%s": %s' % (word, [p['name'] for p in plots]))
    return plots[0]


def near(value, expected, relative, absolute=0.0):
    return abs(value - expected) <= max(relative * abs(expected), absolute)


def check_close(what, value, expected, relative, absolute=0.0):
    if not near(value, expected, relative, absolute):
        raise AssertionError('%s = %r, expected %r' % (what, value, expected))


def check_dumped_ground_rows(path, node_rows, least_current):
    """Each right-hand side in the matrix dump at `path` keeps the devices'
    currents into ground: branch currents leave and enter rows in pairs, so
    the ground row "0" holds minus the sum of the node rows. `node_rows`
    picks the node rows' values out of one iteration's {row: value}; the
    largest ground row must reach `least_current`."""
    with open(path) as f:
        blocks = f.read().split('Iteration number')[1:]
    if len(blocks) < 3:
        raise AssertionError('%d iterations dumped, expected at least 3' % len(blocks))
    largest_ground = 0.0
    for n, block in enumerate(blocks):
        rows = {}
        for line in block.splitlines():
            fields = line.split('\t')
            if len(fields) == 4:
                rows[fields[1]] = float(fields[2])
        nodes = node_rows(n, rows)
        scale = max(abs(v) for v in nodes + [rows['0']])
        check_close('ground row of iteration %d' % n, rows['0'], -sum(nodes), 0, 1e-12 * scale + 1e-30)
        largest_ground = max(largest_ground, abs(rows['0']))
    if largest_ground < least_current:
        raise AssertionError('the dumped ground rows hold no device current: %g' % largest_ground)

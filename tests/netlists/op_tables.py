"""The device tables of the list file's operating-point listings, read back
into numbers: for one device type, one {instance: {quantity: value}} per
listing, in the order the listings were written."""
import re

SCALES = {'f': 1e-15, 'p': 1e-12, 'n': 1e-9, 'u': 1e-6, 'm': 1e-3, '': 1.0,
          'k': 1e3, 'Meg': 1e6, 'G': 1e9, 'T': 1e12}
# The width of a listing's columns at the default "numdgt".
COLUMN = 13
ENGINEERING = re.compile(r'([-+]?[0-9.]+(?:e[-+]?[0-9]+)?)(Meg|[fpnumkGT]?)$')


def engineering_value(text):
    """A number as the listing writes it ("1.5m", "-999.001e-18", "2Meg")."""
    match = ENGINEERING.match(text)
    if not match:
        raise AssertionError('%r is not a number of the listing' % text)
    return float(match.group(1)) * SCALES[match.group(2)]


def label_columns(line):
    """The names of a label row: after the label's column, columns of
    COLUMN characters filled up with dots."""
    return [line[k:k + COLUMN].rstrip('.') for k in range(COLUMN, len(line.rstrip()), COLUMN)]


def operating_point_tables(text, device_type):
    """The instance tables of `device_type` in every operating-point listing
    of the list file `text`. Instance names must fit their column."""
    heading = 'Operating point for devices of type %s\n' % device_type
    tables = []
    start = text.find(heading)
    while start >= 0:
        table, names = {}, None
        for line in text[start + len(heading):].split('\n')[1:]:
            if line.startswith(('Operating point for devices', '\f', 'Analysis statistics')):
                break
            fields = line.split()
            if not fields or line.startswith('Using model:'):
                continue
            if line.startswith(('Instance:', 'Model:')):
                names = label_columns(line) if line.startswith('Instance:') else None
                continue
            if names is not None:
                for name, value in zip(names, fields[1:]):
                    table.setdefault(name, {})[fields[0]] = engineering_value(value)
        tables.append(table)
        start = text.find(heading, start + len(heading))
    if not tables:
        raise AssertionError('the list file has no operating-point table of %s' % device_type)
    return tables

"""End-to-end case of the list file's echo of the netlist: each line stands
as it was read, a line the reader rewrote (a subcircuit call without the
params keyword) and a line continued on the next one included."""
from netlist_checks import Case


def check_lines_as_read(text):
    start = text.index('Input Deck')
    echo = text[start:text.index('\f', start)]
    for expected in ('X1 in out half r=2k\n', 'R3 out 0\n+ 4k\n'):
        if expected not in echo:
            raise AssertionError('the echo of the netlist does not hold %r:\n%s' % (expected, echo))
    if 'params:' in echo:
        raise AssertionError('the echo holds the rewritten call:\n%s' % echo)


CASES = {
    'list_file_lines_as_read': Case('lines_as_read.cir', list_check=check_lines_as_read),
}

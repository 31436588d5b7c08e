"""End-to-end cases of the netlist reader: how lines are read, ".map" lines, value
suffixes, global nodes and models from library files, each checked on the
operating point of a small circuit worked out by hand; library and include
files that are not there, reported with the line that names them; library
subcircuits and user functions that once made the reader loop or overflow
its stack; integer values outside the int range."""
import math
import os

from netlist_checks import Case, check_close, column, only_plot, netlist_text


def operating_point(expected):
    def check(plots):
        plot = only_plot(plots, 'operating point')
        for vector, value in expected.items():
            check_close(vector, column(plot, vector, vector[2:-1])[0], value, 1e-9, 1e-15)
    return check


# Slips in reading lines and values: name, netlist, node voltages expected.
READ_SLIPS = [
    # A .map line maps a new model type name to the resistor device, so the
    # model "half" of type MYRES is a resistor: 3 V over 1k and 2k.
    ('map_line', 'Map line\n'
                 '.map modelName=MYRES level=0 device=Resistor letter=R\n'
                 '.model half MYRES\n'
                 'V1 in 0 3\n'
                 'R1 in out 1k\n'
                 'R2 out 0 half 2k\n'
                 '.op\n'
                 '.end\n', {'v(out)': 2.0}),
    # Blanks and tabs before a line are not there; a '+' after them still
    # continues the line above, and an indented comment stays a comment.
    ('indented_lines', 'Indented lines\n'
                       '  V1 in 0 3\n'
                       '\tR1 in out 1k\n'
                       '  R2 out 0\n'
                       ' \t+ 2k\n'
                       '  * R3 out 0 1\n'
                       '  .op\n'
                       '.end\n', {'v(out)': 2.0}),
    # The micro sign and the Greek mu scale like u: 3 uA into 1k, twice over.
    ('micro_sign', 'Micro sign\n'
                   'I1 0 a 3\u00b5\n'
                   'R1 a 0 1k\n'
                   'I2 0 b 3\u03bcA\n'
                   'R2 b 0 1k\n'
                   'I3 0 c 3u\n'
                   'R3 c 0 1k\n'
                   '.op\n'
                   '.end\n', {'v(a)': 3e-3, 'v(b)': 3e-3, 'v(c)': 3e-3}),
    # A global node is a top-level node of the data file, whether the top
    # level or a subcircuit names it: 3 V over 1k into 2k.
    ('global_node', 'Global node\n'
                    '.global vcc\n'
                    'V1 vdd 0 3\n'
                    'R0 vdd vcc 1k\n'
                    'X1 s half\n'
                    '.subckt half s\n'
                    'R4 vcc s 1k\n'
                    'R5 s 0 1k\n'
                    '.ends\n'
                    '.op\n'
                    '.end\n', {'v(vcc)': 2.0, 'v(s)': 1.0}),
]

BOLTZMANN = 1.3806226e-23
CHARGE = 1.6021918e-19
ROOM = 300.15


def check_ako_library(plots):
    # 1 mA through the diode: is from the library's base, n from the local
    # model: V = n Vt ln(I / is + 1).
    vt = BOLTZMANN * ROOM / CHARGE
    check_close('v(a)', column(only_plot(plots, 'operating point'), 'v(a)', 'a')[0],
                2 * vt * math.log(1e-3 / 1e-12 + 1), 1e-6)


def names_missing_file(words):
    """The list file reports the line that names a file it cannot open, with
    the file's name."""
    def check(text):
        for word in words:
            if word not in text:
                raise AssertionError('the list file does not mention %r' % word)
    return check


# Files a netlist names but that are not there: name, netlist, exit code,
# texts the list file must hold. The run goes on past a missing library file.
MISSING_FILES = [
    ('missing_library', 'Missing library file\n'
                        '.lib absent.lib\n'
                        'V1 a 0 1\n'
                        'R1 a 0 1k\n'
                        '.op\n'
                        '.end\n', 0, ['missing_library.cir (2): .lib absent.lib',
                                        "Cannot open '", "absent.lib' in .LIB control"]),
    ('missing_library_subcircuit', 'Subcircuit from a missing library file\n'
                                   'V1 a 0 1\n'
                                   '.lib absent.lib\n'
                                   'X1 a part\n'
                                   '.op\n'
                                   '.end\n', 1, ['missing_library_subcircuit.cir (3): .lib absent.lib',
                                                   "absent.lib' in .LIB control", 'part']),
    ('missing_include', 'Missing include file\n'
                        'V1 a 0 1\n'
                        'R1 a 0 1k\n'
                        '.include absent.inc\n'
                        '.op\n'
                        '.end\n', 1, ['missing_include.cir (4): .include absent.inc',
                                        "Cannot open 'absent.inc' in .INC control"]),
]

def written_bytes(name, files):
    """A Case netlist: `files` ({name: bytes}) written into the scratch
    folder byte for byte; the netlist is name.cir among them."""
    def write(folder):
        for file_name, data in files.items():
            with open(os.path.join(folder, file_name), 'wb') as f:
                f.write(data)
        return os.path.join(folder, name + '.cir')
    return write


def byte_not_listed(text):
    if '\x1a' in text or '\\x1A' in text:
        raise AssertionError('the list file mentions the dropped byte 0x1A')


# Files written on DOS-era tools end with a line holding only the byte 0x1A;
# the line starts with no letter and is dropped like any such line. Name,
# files, checks: the divider's 0.5 V, or the refusal of the byte in a name.
DIVIDER = b'V1 in 0 1\nR1 in out 1k\n'
HALF_MODEL = b'* vendor model\r\n.model half R\r\n\x1a'
END_OF_FILE_BYTE = [
    ('dos_end_of_include', {'dos_end_of_include.cir': b'Model file ending in 0x1A\n.include half.mod\n' + DIVIDER +
                            b'R2 out 0 half 1k\n.op\n.end\n', 'half.mod': HALF_MODEL},
     dict(check=operating_point({'v(out)': 0.5}), list_check=byte_not_listed)),
    ('dos_end_of_library', {'dos_end_of_library.cir': b'Library ending in 0x1A\n.lib half.lib\n' + DIVIDER +
                            b'R2 out 0 half 1k\n.op\n.end\n', 'half.lib': HALF_MODEL},
     dict(check=operating_point({'v(out)': 0.5}), list_check=byte_not_listed)),
    ('end_of_file_byte_line', {'end_of_file_byte_line.cir': b'Byte 0x1A on its own line\n' + DIVIDER +
                               b'R2 out 0 1k\n.op\n\x1a\n.end\n'},
     dict(check=operating_point({'v(out)': 0.5}), list_check=byte_not_listed)),
    ('end_of_file_byte_in_name', {'end_of_file_byte_in_name.cir': b'Byte 0x1A in a node name\n' + DIVIDER +
                                  b'R2 out\x1a 0 1k\n.op\n.end\n'},
     dict(exit_code=1, message="Control character \\x1A in 'out\\x1A'")),
]


def library_chain(folder):
    """A library of 100 subcircuits, each calling the next, the last a 1k
    resistor: deeper than library definitions are read inside one another."""
    count = 100
    with open(os.path.join(folder, 'chain.lib'), 'w') as f:
        for i in range(count):
            body = 'X%d a b s%d' % (i, i + 1) if i + 1 < count else 'R1 a b 1k'
            f.write('.subckt s%d a b\n%s\n.ends\n' % (i, body))
    path = os.path.join(folder, 'library_chain.cir')
    with open(path, 'w') as f:
        f.write('Chain of library subcircuits\n.lib chain.lib\nV1 a 0 1\nX1 a 0 s0\n.op\n.end\n')
    return path


def check_library_chain(plots):
    check_close('i(V1)', column(only_plot(plots, 'operating point'), 'v1#p')[0], -1e-3, 1e-9)


def function_chain(count):
    """f0(x) = x and each next function the one before plus 1, the last one
    called: bodies parsed inside one another `count` deep."""
    lines = ['.func f0(x)={x}'] + ['.func f%d(x)={f%d(x)+1}' % (i, i - 1) for i in range(1, count)]
    return netlist_text('function_chain_%d' % count, 'Chain of user functions\n' + '\n'.join(lines) +
                        '\nV1 a 0 {f%d(1)}\nR1 a 0 1k\n.op\n.end\n' % (count - 1))


CASES = {'reader_' + name: Case(netlist_text(name, text), check=operating_point(expected))
         for name, text, expected in READ_SLIPS}
CASES.update({'reader_' + name: Case(netlist_text(name, text), exit_code=code, list_check=names_missing_file(words))
              for name, text, code, words in MISSING_FILES})
CASES.update({'reader_' + name: Case(written_bytes(name, files), **checks) for name, files, checks in END_OF_FILE_BYTE})
CASES.update({
    'reader_ako_library': Case('ako_library.cir', check=check_ako_library, files=['ako_base.lib']),
    # A library subcircuit whose .subckt line defines another name: read
    # once, reported with its file and line, and the run ends.
    'reader_library_hang': Case('library_hang.cir', exit_code=1, files=['library_hang.lib'],
                                message="Sub-circuit 'part' in file 'library_hang.lib' (line 7) cannot be read"),
    # A library subcircuit that calls itself, reported like one in the netlist.
    'reader_library_recursive': Case('library_recursive.cir', exit_code=1, files=['library_recursive.lib'],
                                     message='library_recursive.lib (2): X1 a b part\n*** ERROR *** Subcircuit call is recursive'),
    'reader_library_chain': Case(library_chain, check=check_library_chain),
    # An integer option past the int range is refused by name.
    'reader_integer_option_range': Case(
        netlist_text('integer_option_range', 'Integer option out of range\nV1 a 0 1\nR1 a 0 1k\n'
                                             '.options itl1=3e9\n.op\n.end\n'),
        exit_code=1, message="Value of 'itl1' in .OPTIONS control is outside the integer range"),
    # User functions nest 64 deep; one more is refused rather than let a
    # long chain exhaust the stack.
    'reader_function_chain': Case(function_chain(64), check=operating_point({'v(a)': 64.0})),
    'reader_function_chain_too_deep': Case(function_chain(65), exit_code=1,
                                           message='User defined functions call one another more than 64 levels deep'),
})

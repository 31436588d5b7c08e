"""The XML files of statistical runs against hostile input: a sensitivity
file nested without end is refused with the file's name and the place, a
large one, one dense in elements, a tag of very many attributes and a long
chain of files listing each other are read in time and memory in proportion
to their size, bytes that are no XML are named escaped at their line and
column, an XML module that is missing or broken is named as the cause of a
failed run, and control characters of a title leave the parameter log
well-formed."""
import os
import shutil
import xml.etree.ElementTree as ET

from netlist_checks import Case, small_sanitizer_quarantine, written

WORST_CASE = ('Worst case from a given file\nV1 in 0 dc 1\nR1 in out {1k*gauss(0.03)}\nR2 out 0 3k\n'
              '.dc V1 1 1 1 SWEEP wc infile=%s\n.end\n')


def worst_case_from(name, write_file):
    def netlist(folder):
        with open(os.path.join(folder, name), 'w') as f:
            write_file(f)
        path = os.path.join(folder, 'wc.cir')
        with open(path, 'w') as f:
            f.write(WORST_CASE % name)
        return path
    return netlist


def write_deep(f):
    f.write('<msw version="1.0">' + '<e>' * 30000 + '</e>' * 30000 + '</msw>')


def write_large(f):
    # About 40 MB: 100,000 steps of five varied parameters each.
    f.write('<?xml version="1.0" encoding="UTF-8"?>\n<msw version="1.0" rev="1">\n<steps>\n')
    parameter = ('<parameter tol="0.029999999999999999" nom="1000" name="R%d.r" '
                 'usedvalue="1029.9999999999998"/>')
    for case in range(1, 100001):
        f.write('<step name="PDF:gauss/C%d" case="%d">' % (case, case))
        f.write(''.join(parameter % k for k in range(5)))
        f.write('</step>\n')
    f.write('</steps>\n</msw>\n')


def write_dense(inside_steps):
    """About 20 MB of empty elements, beside the steps or among them."""
    def write(f):
        dense = '<z/>' * (5 << 20)
        f.write('<msw version="1.0">' + ('<steps>%s</steps>' if inside_steps else '%s<steps/>') % dense + '</msw>')
    return write


def write_many_attributes(f):
    # 200,000 attributes of one tag (2.5 MB), the last a repeat on line 2.
    f.write('<msw version="1.0"' + ''.join(' a%d="%d"' % (i, i) for i in range(200000)) + '\n a17="x"/>')


def worst_case_reading(files):
    """A worst-case run reading c0.qzmsw, with the files of `files` (name:
    bytes) in the scratch folder."""
    def netlist(folder):
        for name, data in files().items():
            with open(os.path.join(folder, name), 'wb') as f:
                f.write(data)
        path = os.path.join(folder, 'wc.cir')
        with open(path, 'w') as f:
            f.write(WORST_CASE % 'c0.qzmsw')
        return path
    return netlist


def append_chain(links, last):
    """c0.qzmsw lists c1.qzmsw, which lists c2.qzmsw, ..., up to the last
    file, of the given bytes."""
    def files():
        chain = {'c%d.qzmsw' % i: b'<msw version="1.0"><append><file path="c%d.qzmsw"/></append></msw>\n' % (i + 1)
                 for i in range(links)}
        chain['c%d.qzmsw' % links] = last
        return chain
    return worst_case_reading(files)


def output_holds(*texts):
    def check(folder, output):
        for text in texts:
            if text not in output:
                raise AssertionError('no message "%s" in %r' % (text, output))
    return check


def refused_byte(text, expected):
    """c0.qzmsw of the given bytes, refused with the message `expected`."""
    return Case(worst_case_reading(lambda: {'c0.qzmsw': text}), exit_code=1, data_file=None,
                message="XML file 'c0.qzmsw', " + expected,
                folder_check=output_holds("Cannot open sensitivity file 'c0.qzmsw': it is not well-formed XML"))


def names_the_file(name):
    def check(folder, output):
        lines = [line for line in output.splitlines() if 'nested deeper than' in line]
        if not lines or "'%s'" % name not in lines[0] or 'line 1, column' not in lines[0]:
            raise AssertionError('the refusal does not name the file and the place: %r' % lines)
    return check


SENSITIVITY = ('Sensitivity run\nV1 in 0 dc 1\nR1 in out {1k*gauss(0.03)}\nR2 out 0 3k\n'
               '.dc V1 1 1 1 SWEEP sens\n.end\n')


def program_with_module(module_text):
    """A copy of the program in a folder of its own, beside an XML module of
    the given contents (None: none)."""
    def program(folder, original):
        home = os.path.join(folder, 'program')
        os.makedirs(home)
        copy = os.path.join(home, os.path.basename(original))
        try:
            os.link(original, copy)
        except OSError:
            shutil.copy2(original, copy)
        if module_text is not None:
            with open(os.path.join(home, 'simxml.so'), 'w') as f:
                f.write(module_text)
        return copy
    return program




def log_well_formed(folder, output):
    try:
        root = ET.parse(os.path.join(folder, 'out_p.qzmsw')).getroot()
    except ET.ParseError as e:
        raise AssertionError('the parameter log is not well-formed: %s' % e)
    titles = [e.get('title') for e in root.iter() if e.tag.endswith('header')]
    if titles != ['Title ab c']:
        raise AssertionError('log titles %r' % titles)


MISMATCH = "Sensitivity file '%s': file contents do not match circuit"

CASES = {
    'xml_nested_too_deep': Case(worst_case_from('deep.qzmsw', write_deep), exit_code=1, data_file=None,
                                message='elements nested deeper than 256 levels',
                                folder_check=names_the_file('deep.qzmsw')),
    # The file is read whole (its steps do not fit the circuit) within a
    # small multiple of its size (about 130 MB for 51 MB; 450 MB under the
    # address sanitizer, whose quarantine of freed memory is kept small
    # here), where a document tree of every node took 1.6 GB.
    'xml_large_sensitivity_file': Case(worst_case_from('large.qzmsw', write_large), exit_code=1, data_file=None,
                                       message="Sensitivity file 'large.qzmsw': file contents do not match circuit",
                                       max_memory=600 << 20, environment=small_sanitizer_quarantine),
    # A tag of 200,000 attributes is read at once (it took minutes when each
    # name was compared with every earlier one), and its repeat refused.
    'xml_many_attributes': Case(worst_case_from('many.qzmsw', write_many_attributes), exit_code=1, data_file=None,
                                message="XML file 'many.qzmsw', line 2, column 2: attribute 'a17' given twice"),
    # 20 MB of empty elements, beside the steps and among them, within a
    # small multiple of their size (about 140 MB; 450 MB under the address
    # sanitizer), where a handle and a step per element took 0.7 and 1.2 GB.
    'xml_dense_beside_steps': Case(worst_case_from('dense.qzmsw', write_dense(False)), exit_code=1, data_file=None,
                                   message=MISMATCH % 'dense.qzmsw', max_memory=600 << 20,
                                   environment=small_sanitizer_quarantine),
    'xml_dense_among_steps': Case(worst_case_from('dense.qzmsw', write_dense(True)), exit_code=1, data_file=None,
                                  message=MISMATCH % 'dense.qzmsw', max_memory=600 << 20,
                                  environment=small_sanitizer_quarantine),
    # 1,000 files of 70 bytes listing each other, one document at a time
    # (about 11 MB; 310 MB under the address sanitizer), where each document
    # stayed with a page of 1 MB: 1 GB.
    'xml_append_chain': Case(append_chain(1000, b'<msw version="1.0"><steps><step name="x"/></steps></msw>'),
                             exit_code=1, data_file=None, message=MISMATCH % 'c0.qzmsw', max_memory=600 << 20,
                             environment=small_sanitizer_quarantine),
    # A listed file that is not well-formed fails the run with its name, the
    # place and the cause.
    'xml_append_chain_broken': Case(append_chain(3, b'<msw version="1.0">\n<steps>\n<step name="x"/>'),
                                    exit_code=1, data_file=None,
                                    message="XML file 'c3.qzmsw', line 3, column 17: Premature end of document",
                                    folder_check=output_holds(
                                        "Cannot open sensitivity file 'c3.qzmsw': it is not well-formed XML")),
    'xml_nul_byte': refused_byte(b'<msw version="1.0">\n<steps>\n  \x00</steps></msw>',
                                 "line 3, column 3: character '\\x00' is not allowed in XML"),
    'xml_bel_byte': refused_byte(b'<msw version="1.0">\n<steps>\n <step name="a\x07"/></steps></msw>',
                                 "line 3, column 15: character '\\x07' is not allowed in XML"),
    'xml_bad_utf8': refused_byte(b'<msw version="1.0">\n<steps>\n\n   <step name="\xc2\xb5\xff"/></steps></msw>',
                                 "line 4, column 17: invalid UTF-8 byte '\\xff'"),
    'xml_module_missing': Case(written('sens.cir', SENSITIVITY), exit_code=1, program=program_with_module(None),
                               message='Cannot load the XML module: '),
    'xml_module_broken': Case(written('sens.cir', SENSITIVITY), exit_code=1,
                              program=program_with_module('not a library\n' * 100),
                              message='Cannot load the XML module: '),
    'xml_log_title_control_characters': Case(written('title.cir', 'Title a\x01b\x1f c\nV1 in 0 dc 1\n'
                                                     'R1 in out {1k*gauss(0.03)}\nR2 out 0 3k\n'
                                                     '.dc V1 1 1 1 SWEEP monte 3\n.end\n'),
                                             folder_check=log_well_formed),
}

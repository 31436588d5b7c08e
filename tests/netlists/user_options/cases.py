"""End-to-end cases of the user options file: the settings it makes and what
the program says about its lines (repeats, a byte-order mark, control bytes,
values out of an option's range), each with the file and line named."""
import os

from netlist_checks import Case, netlist_text

DIVIDER = 'Divider\nV1 in 0 1\nR1 in out 1k\nR2 out 0 1k\n.op\n.end\n'


def options_file(data):
    """An environment whose configuration location holds an options file of
    these bytes."""
    def environment(folder):
        config = os.path.join(folder, 'config')
        os.makedirs(os.path.join(config, 'sim'), exist_ok=True)
        with open(os.path.join(config, 'sim', 'options'), 'wb') as f:
            f.write(data)
        return {'XDG_CONFIG_HOME': config}
    return environment


def never_said(*texts):
    """A folder check: the program's output holds none of the texts."""
    def check(folder, output):
        for text in texts:
            if text in output:
                raise AssertionError('the output says %r' % text)
    return check


# Name, options file, exit code, text the output must hold, texts it must not.
FILES = [
    # The status period is an option of its own, not an unknown name.
    ('status_update_period', b'StatusUpdatePeriod=0.5\n', 0, None, ['unknown option']),
    # A UTF-8 byte-order mark before the first name is passed over.
    ('byte_order_mark', b'\xef\xbb\xbfStatusUpdatePeriod=0.5\n', 0, None, ['unknown option', '\xef\xbb\xbf']),
    # An option set twice: the later value holds, and the repeat is named.
    ('repeated_option', b'ProbeStartDelay=2\n# again\nprobestartdelay=3\n', 0,
     "line 3: option 'probestartdelay' set again (before on line 1)", []),
    # The bytes of a binary file are shown escaped, with the file and line.
    ('control_bytes', b'ok=\x01\x02\n\x7fELF\x00\x00\n', 1,
     "line 2: control character \\x7F in '\\x7FELF\\x00\\x00'", ['\x01', '\x7f']),
    ('negative_vector_buffer', b'MaxVectorBufferSize=-1\n', 1,
     "line 1: bad value '-1' for option 'MaxVectorBufferSize': a number not below 0 expected", []),
    ('negative_total_buffer', b'\nTotalVectorBufferSize=-8k\n', 1,
     "line 2: bad value '-8k' for option 'TotalVectorBufferSize': a number not below 0 expected", []),
]

CASES = {
    'user_options_' + name: Case(netlist_text(name, DIVIDER), exit_code=code, message=message,
                                 list_file=None if code else True, environment=options_file(data),
                                 folder_check=never_said(*absent))
    for name, data, code, message, absent in FILES
}

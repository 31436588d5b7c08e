"""End-to-end cases whose data files must stay the same from one version of
the program to the next: every analysis kind, each precision and a stepped
run with the operating points of its steps, transient runs of bipolar and
level-1 MOS circuits in each precision, and a long RC line whose far
voltages and charges are written from below double's normal range. Each
case compares a SHA-256 of its data files with the one recorded here. The
"Date:" line of every plot header is the only text that changes from run to
run; it is emptied before hashing, everything else (the other header lines
and every byte of the values) is hashed as written. A run that leaves
further data files (the operating points of a stepped run) hashes them too,
in the order of their own hashes, since their names are made unique at
random. Where a run writes an operating-point report, the list file's text
from the report's title up to the analysis statistics (whose times vary) is
hashed as well.

When a change moves the values on purpose, the new hashes are printed by
the failing cases; record them here with the reason in the commit.

In 80-bit precision the exponentials, logarithms and powers come from the C
library, which forms them with the x87 unit's transcendental instructions,
and those round their last bits differently on AMD and Intel processors. A
case whose values depend on them records the hash of each maker's processors
(AMD's first)."""
import glob
import hashlib
import os

from netlist_checks import Case, keep_temp_data, temp_data_folder


def normalised(data):
    """The bytes of a raw file with the value of each plot's "Date:" line
    removed; the binary values are walked over by their announced size."""
    parts, pos = [], 0
    while pos < len(data):
        end = data.find(b'Binary:\n', pos)
        if end < 0:
            raise AssertionError('raw file: no "Binary:" line after offset %d' % pos)
        header = data[pos:end].split(b'\n')
        count = points = 0
        complex_values = False
        for i, line in enumerate(header):
            if line.startswith(b'Date:'):
                header[i] = b'Date:'
            elif line.startswith(b'No. Variables:'):
                count = int(line.split(b':')[1])
            elif line.startswith(b'No. Points:'):
                points = int(line.split(b':')[1])
            elif line.startswith(b'Flags:'):
                complex_values = b'complex' in line.lower()
        start = end + len(b'Binary:\n')
        size = count * points * (16 if complex_values else 8)
        if start + size > len(data):
            raise AssertionError('raw file: %d bytes of values announced, %d left' % (size, len(data) - start))
        parts.append(b'\n'.join(header) + data[end:start + size])
        pos = start + size
    return b''.join(parts)


def digest(path):
    with open(path, 'rb') as f:
        return hashlib.sha256(normalised(f.read())).hexdigest()


def report_digest(list_path):
    with open(list_path, 'rb') as f:
        text = f.read()
    start = text.find(b'DC OPERATING POINT RESULTS')
    end = text.find(b'Analysis statistics', start)
    if start < 0 or end < 0:
        raise AssertionError('list file: no operating-point report before the analysis statistics')
    return hashlib.sha256(text[start:end]).hexdigest()


def hashes_match(name, expected, expected_report):
    def check(folder, _):
        main = os.path.join(folder, 'out.raw')
        others = sorted(digest(p) for p in glob.glob(os.path.join(temp_data_folder(folder), '*.raw')))
        found = hashlib.sha256(' '.join([digest(main)] + others).encode()).hexdigest()
        accepted = expected if isinstance(expected, tuple) else (expected,)
        if found not in accepted:
            raise AssertionError('data files hash to %s, expected %s' % (found, ' or '.join(accepted)))
        if expected_report:
            report = report_digest(os.path.join(folder, name + '.out'))
            if report != expected_report:
                raise AssertionError('operating-point report hashes to %s, expected %s' % (report, expected_report))
    return check


# Netlist, the hash of its data files (or each processor maker's) and that of
# its operating-point report.
RUNS = {
    'op_diode': ('c753d8ed4ba460670b68322ed5b71a34c08bb14a6a19664a0c3339c7b2564d56',
                 '82e1522a9bab7d8fca3d2f3d34c73144343e842751acfa7defcb313f8fcbe756'),
    'op_blocks': ('aa9612bcb696241374ad11fb67b46383bea2fd6f4d7d605081b2e02126f9e368',
                  '4e77f8747161669f4eab0bfaf02f89d58f946c25ec3528d14bd1d6637069e309'),
    'dc_diode_extended': ('95dce2cdc4b3c7cd8bffdf2d67d89a639dec8e4caa4b873529c172c234145f53', None),
    'ac_rc_quad': ('d7bf62be617074ed43d6832335c238ef4a656474339e29552cde8adeb0e7c83f', None),
    'tran_ladder': ('b9a40c7a75ba71d7773d9de405bd598ea318f2df61e16170aff851e1051b7711', None),
    'tran_ladder_extended': (('7fc2fbf5438cf12eba1a52a3f2b0ebad02c84d21d2fda8d76d74dcf049177723',
                              'bfc5c57221b087a616f07163584a5726e86b1a771e153a4c7682ac1ffa1d2ecb'), None),
    'tran_ladder_quad': ('50c260fb53aa4c994a51713e325898a97b3e9465b6943b426e268c5459c0f7d0', None),
    'tran_long_ladder': ('c4a79ffdc34e72f64887e718b7ea4fccf4d15e68d622cb67c1235f4dc07c2220', None),
    'noise_divider': ('820c246ba20e771b0b91db25c1b1f74d557900c7861af6b60ddbd62a08bbb1d7', None),
    'tf_divider': ('dcc3586b9281b44abf14744988b22a81c523414a543018f5b9ff8f3854755d5e', None),
    'stepped_tran': ('1c51fc9a3116cb085c78d515cb2ffc2a34ad30d256f370843e029266bc7d0099', None),
    'tran_bjt_chain': ('d4860e32137881fe7ae9285816622a084735b96a3911128c95d8d6252a658850', None),
    'tran_bjt_chain_extended': (('a8bdce3983432f3d12bfe6f36dd6883acec913ec1fa2a921c1230adb42b82d1d',
                                 'fe78631e6df0dccea8b489d846e47360e08e09b014f7c954360490faced8e09e'), None),
    'tran_bjt_chain_quad': ('2982ee195043e34647804aa3c7bc34aed6fbc4e7e3bce0ac372aa0fb993095ec', None),
    'tran_mos1_ring': ('226d31dff1a8e299b130c69127ade8b6ea77c49c150a77a1fd6fcdc9961693b6', None),
    'tran_mos1_ring_charge_model': ('1ef414f030baef59d8f5b6b0b5efe28fb2a3cc1fbd47bbebdcbcbd1e3de4abd6', None),
    'tran_mos1_ring_extended': (('0c791de8744a465e4ca3b8990ecab91a1c46d60b3d9cd7680955f50df3255900',
                                 '8720b8b4f33c01b04e97c245f798cc47a97295ed36154272d5a7bcd248bc008f'), None),
    'tran_mos1_ring_quad': ('2e0a4a7ffc3981d3c5b147c31564a1793dc86c99f824604cb63a3d95f834403b', None),
    'tran_mos1_ring_tied': ('a75317d0dda009ea0ae1a674826495f9b58cacfa6adc330b5888ada48bbb3d24', None),
    'tran_mos1_ring_tied_extended': ('d18ffd555e59a905ab4aff21c8936a42b7ee7bcc12cd29f37e9f18575459e777', None),
    'tran_mos1_ring_tied_quad': ('7ca5a23bb8bc82f254c485818427eb3b0a58ed8dc7d9ddb79e4f9fa493be200c', None),
}

CASES = {'hashed_' + name: Case(name + '.cir', folder_check=hashes_match(name, data, report),
                                environment=keep_temp_data)
         for name, (data, report) in RUNS.items()}

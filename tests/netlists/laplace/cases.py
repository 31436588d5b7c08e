"""End-to-end cases of LAPLACE and FREQ sources. Both are rewritten into a
transfer-function model and its instance; neither model exists in this
program yet, so the run must fail on the generated lines rather than run the
rewritten source, a zero-gain element, as if it were the filter."""
import os

from netlist_checks import Case


def netlist_text(name, text):
    """A netlist written into the scratch folder."""
    def write(folder):
        path = os.path.join(folder, name + '.cir')
        with open(path, 'w') as f:
            f.write(text)
        return path
    return write


CASES = {
    'laplace_first_order_refused': Case(netlist_text('first_order', 'First-order LAPLACE low-pass\n'
                                                                    'V1 in 0 1\n'
                                                                    'E1 out 0 LAPLACE {V(in)} = {1/(1+s*1m)}\n'
                                                                    'R1 out 0 1k\n'
                                                                    '.op\n'
                                                                    '.end\n'),
                                        exit_code=1, data_file=None, list_file=None,
                                        message="first_order.cir (3): \n*** ERROR *** Unknown model type 's_xfer'"),
    'laplace_freq_table_refused': Case(netlist_text('freq_table', 'FREQ table\n'
                                                                  'V1 in 0 1\n'
                                                                  'G1 out 0 FREQ {V(in)} (0 0 0) (1k -3 -45)\n'
                                                                  'R1 out 0 1k\n'
                                                                  '.op\n'
                                                                  '.end\n'),
                                       exit_code=1, data_file=None, list_file=None,
                                       message="freq_table.cir (3): \n*** ERROR *** Unknown model type 'Laplace'"),
}

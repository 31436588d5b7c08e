"""End-to-end cases of the user options file and of temporary data: the
options the user sets in the configuration location take effect, unknown
names are warned of and bad values refused; temporary data files go to a
private folder of the user, under names no other run uses, are removed with
their run (or kept when the user asks), and files that killed runs left are
removed at the next start."""
import fcntl
import glob
import os
import stat
import subprocess
import sys
import xml.etree.ElementTree as ET

from netlist_checks import Case, check_close, column, only_plot, temp_data_folder, written

RC_STEP = 'RC step\nV1 in 0 pulse(0 1 0 1n 1n 1 2)\nR1 in out 1k\nC1 out 0 1n\n.tran 10n 2u\n.end\n'
DIVIDER_SENSITIVITY = """Divider of %(r2)s ohm, sensitivity run
V1 in 0 dc 1
R1 in out {1k*gauss(0.03)}
R2 out 0 {%(r2)s*gauss(0.03)}
.options writeSensHtml sensHTMLfile=sens%(tag)s.html
.dc V1 1 1 1 SWEEP sens outfile=sens%(tag)s.qzmsw
.end
"""




def options_file(lines):
    """An environment whose configuration location holds the options file
    with these lines ({folder} stands for the scratch folder)."""
    def environment(folder):
        config = os.path.join(folder, 'config')
        os.makedirs(os.path.join(config, 'sim'), exist_ok=True)
        with open(os.path.join(config, 'sim', 'options'), 'w') as f:
            f.write('\n'.join(lines).replace('{folder}', folder) + '\n')
        return {'XDG_CONFIG_HOME': config}
    return environment


def no_config(folder):
    """A configuration location of the case's own, without an options file."""
    return {'XDG_CONFIG_HOME': os.path.join(folder, 'config')}


def files_below(folder, pattern):
    return sorted(glob.glob(os.path.join(folder, '**', pattern), recursive=True))


def mode_of(path):
    return stat.S_IMODE(os.lstat(path).st_mode)


def check_temp_folder_empty(folder):
    """The private folder was made (mode 0700) and holds nothing now."""
    temp = temp_data_folder(folder)
    if not os.path.isdir(temp) or mode_of(temp) != 0o700:
        raise AssertionError('no private temporary data folder %s: %r' % (temp, os.listdir(folder)))
    if os.listdir(temp):
        raise AssertionError('temporary data left behind: %r' % os.listdir(temp))


def list_text(folder):
    with open(os.path.join(folder, 'rc.out'), encoding='latin-1') as f:
        return f.read()


def check_nothing_left(folder, output):
    """The data file of a run that named none was made in the private folder
    and is gone after the run; none is left in TMPDIR itself either."""
    if 'Data file: ' + temp_data_folder(folder) + '/sim' not in list_text(folder):
        raise AssertionError('the data file was not made in the private folder')
    check_temp_folder_empty(folder)
    if glob.glob(os.path.join(folder, '*.raw')):
        raise AssertionError('data files in TMPDIR: %r' % glob.glob(os.path.join(folder, '*.raw')))


def check_kept(folder, output):
    """With SimDataGroupDelete=Keep the data file stays in the private folder."""
    kept = files_below(folder, '*.raw')
    if len(kept) != 1 or os.path.dirname(kept[0]) != temp_data_folder(folder):
        raise AssertionError('kept data files %r' % kept)


def check_option_folder(folder, output):
    """TempDataDir names the folder: it is made 0700 and the data file was there."""
    temp = os.path.join(folder, 'own temp')
    if not os.path.isdir(temp) or mode_of(temp) != 0o700:
        raise AssertionError('folder of TempDataDir not made private: %r' % os.listdir(folder))
    if 'Data file: ' + temp + '/sim' not in list_text(folder):
        raise AssertionError('the data file was not made in %s' % temp)
    if files_below(folder, '*.raw'):
        raise AssertionError('data files left: %r' % files_below(folder, '*.raw'))


def dead_process_id():
    """The id of a process that has ended."""
    child = subprocess.Popen(['true'])
    child.wait()
    return child.pid


def planted_orphans(folder):
    """The private folder with a data file of an ended process, one of a live
    process (this test's) and a file that is not temporary data."""
    temp = temp_data_folder(folder)
    os.mkdir(temp, 0o700)
    for name in ('sim%d-aaaaaa-tran1.raw' % dead_process_id(), 'sim%d-bbbbbb-tran1.raw' % os.getpid(),
                 'notes.txt'):
        with open(os.path.join(temp, name), 'w') as f:
            f.write('x')
    return written('rc.cir', RC_STEP)(folder)


def check_orphans(folder, output):
    left = sorted(os.listdir(temp_data_folder(folder)))
    if left != sorted(['sim%d-bbbbbb-tran1.raw' % os.getpid(), 'notes.txt']):
        raise AssertionError('temporary data folder holds %r' % left)


# Locks held by this test process on live files of marks whose process id
# is gone: runs in another PID namespace, as far as the program can tell.
HELD_LOCKS = []


def planted_other_namespace(folder):
    """The private folder with the files of two marks of an ended process's
    id: one whose live file this test holds locked (a live run of another
    PID namespace, where that id is another process's), one whose live file
    nobody holds."""
    temp = temp_data_folder(folder)
    os.mkdir(temp, 0o700)
    gone = dead_process_id()
    for name in ('sim%d-cccccc-live' % gone, 'sim%d-cccccc-a1b2c3-tran1.raw' % gone,
                 'sim%d-dddddd-live' % gone, 'sim%d-dddddd-d4e5f6-tran1.raw' % gone):
        with open(os.path.join(temp, name), 'w') as f:
            f.write('x')
    live = os.open(os.path.join(temp, 'sim%d-cccccc-live' % gone), os.O_RDWR)
    fcntl.lockf(live, fcntl.LOCK_EX | fcntl.LOCK_NB)
    HELD_LOCKS.append(live)
    return written('rc.cir', RC_STEP)(folder)


def check_other_namespace(folder, output):
    left = sorted(name for name in os.listdir(temp_data_folder(folder)) if 'cccccc' in name or 'dddddd' in name)
    if len(left) != 2 or not all('-cccccc-' in name for name in left):
        raise AssertionError('temporary data folder holds %r' % left)


def missing_tmpdir(folder):
    return {'TMPDIR': os.path.join(folder, 'missing'), 'XDG_CONFIG_HOME': os.path.join(folder, 'config')}


def shared_temp_folder(folder):
    """The private folder made by hand with others allowed in."""
    os.mkdir(temp_data_folder(folder))
    os.chmod(temp_data_folder(folder), 0o755)
    return written('rc.cir', RC_STEP)(folder)


def linked_temp_folder(folder):
    """The private folder's name planted as a link to a folder elsewhere."""
    os.mkdir(os.path.join(folder, 'elsewhere'), 0o700)
    os.symlink(os.path.join(folder, 'elsewhere'), temp_data_folder(folder))
    return written('rc.cir', RC_STEP)(folder)


VICTIM = 'precious\n'


def planted_fixed_names(folder):
    """Under the names the index and merit files of a sensitivity run once
    had in the temporary folder: links to a file of the victim's and plain
    files another user could have left."""
    victim = os.path.join(folder, 'victim.txt')
    with open(victim, 'w') as f:
        f.write(VICTIM)
    for group in ('dc1', 'dc2', 'DC1', 'sens1', 'group1'):
        os.symlink(victim, os.path.join(folder, group + '.qzmsw'))
        os.symlink(victim, os.path.join(folder, group + '-wcmerit.qzmsw'))
        with open(os.path.join(folder, group + '-merit.qzmsw'), 'w') as f:
            f.write('planted\n')
    return written('sens.cir', DIVIDER_SENSITIVITY % {'r2': '3k', 'tag': ''})(folder)


def nominal_values(path):
    """The nominal values of each variable of a sensitivity result file."""
    root = ET.parse(path).getroot()
    return {p.get('name'): float(p.get('nom')) for p in root.iter() if p.tag.endswith('parameter')}


def check_planted(folder, output):
    with open(os.path.join(folder, 'victim.txt')) as f:
        if f.read() != VICTIM:
            raise AssertionError('the file behind a planted link was changed')
    for name in os.listdir(folder):
        if name.endswith('.qzmsw') and name.startswith(('dc', 'DC', 'sens1', 'group')) and \
                not os.path.islink(os.path.join(folder, name)) and 'merit' not in name:
            raise AssertionError('a planted link was replaced: %s' % name)
    if nominal_values(os.path.join(folder, 'sens.qzmsw')) != {'R1': 1000.0, 'R2': 3000.0}:
        raise AssertionError('result file %r' % nominal_values(os.path.join(folder, 'sens.qzmsw')))
    if not os.path.isfile(os.path.join(folder, 'sens.html')):
        raise AssertionError('no report')


RUNS_AT_ONCE = 8


def check_concurrent(folder, output):
    """Eight sensitivity runs of dividers of different R2 at once, sharing
    TMPDIR: each result file and report holds its own circuit's values."""
    program = os.path.abspath(sys.argv[1])
    runs = []
    for k in range(RUNS_AT_ONCE):
        r2 = 1000 * (k + 2)
        name = 'sens%d.cir' % k
        with open(os.path.join(folder, name), 'w') as f:
            f.write(DIVIDER_SENSITIVITY % {'r2': r2, 'tag': k})
        runs.append((k, r2, subprocess.Popen([program, name, 'sens%d.raw' % k], cwd=folder,
                                             stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                             stderr=subprocess.STDOUT, env=dict(os.environ, TMPDIR=folder,
                                                                                **no_config(folder)))))
    for k, r2, run in runs:
        text = run.communicate(timeout=300)[0].decode('latin-1')
        if run.returncode != 0:
            raise AssertionError('run %d: exit %d\n%s' % (k, run.returncode, text[-2000:]))
        got = nominal_values(os.path.join(folder, 'sens%d.qzmsw' % k))
        if got != {'R1': 1000.0, 'R2': float(r2)}:
            raise AssertionError('run %d of R2 = %d: result file holds %r' % (k, r2, got))
        with open(os.path.join(folder, 'sens%d.html' % k), encoding='utf-8') as f:
            page = f.read()
        shown = [t for t in range(RUNS_AT_ONCE) if '<td>R2</td><td>%d</td>' % (1000 * (t + 2)) in page]
        if shown != [k]:
            raise AssertionError('run %d: report shows R2 of runs %r' % (k, shown))
    check_temp_folder_empty(folder)


def model_library(folder):
    """A diode model only a library file outside the netlist's folder holds."""
    os.mkdir(os.path.join(folder, 'lib'))
    with open(os.path.join(folder, 'lib', 'diodes.lib'), 'w') as f:
        f.write('* diodes\n.model dconf d is=1e-14 n=1\n')
    return written('diode.cir', 'Diode from a configured library\nI1 0 a 1m\nD1 a 0 dconf\n.op\n.end\n')(folder)


def check_library_diode(plots):
    """1 mA through is = 1e-14: v = vt ln(1 + i/is)."""
    import math
    v = column(only_plot(plots, 'operating point'), 'v(a)', 'a')[0]
    check_close('v(a)', v, 1.380649e-23 * 300.15 / 1.602176634e-19 * math.log(1 + 1e-3 / 1e-14), 1e-4)


CASES = {
    'tempdata_removed_after_run': Case(written('rc.cir', RC_STEP), data_file=None, environment=no_config,
                                       folder_check=check_nothing_left),
    'tempdata_kept_by_option': Case(written('rc.cir', RC_STEP), data_file=None,
                                    environment=options_file(['# keep what runs write', 'SimDataGroupDelete=Keep']),
                                    folder_check=check_kept),
    'tempdata_folder_option': Case(written('rc.cir', RC_STEP), data_file=None,
                                   environment=options_file(['TempDataDir = {folder}/own temp']),
                                   folder_check=check_option_folder),
    'tempdata_orphans_removed': Case(planted_orphans, data_file=None, environment=no_config,
                                     folder_check=check_orphans),
    'tempdata_other_namespace_kept': Case(planted_other_namespace, data_file=None, environment=no_config,
                                          folder_check=check_other_namespace),
    'tempdata_missing_tmpdir': Case(written('rc.cir', RC_STEP), data_file=None, environment=missing_tmpdir,
                                    exit_code=1, message="/missing/QuorvaneTempData-%d': No such file or directory"
                                    % os.getuid()),
    'tempdata_missing_tmpdir_sensitivity': Case(written('sens.cir', DIVIDER_SENSITIVITY % {'r2': '3k', 'tag': ''}),
                                                environment=missing_tmpdir, exit_code=1,
                                                message="Cannot use the temporary data folder"),
    'tempdata_shared_folder_refused': Case(shared_temp_folder, data_file=None, environment=no_config, exit_code=1,
                                           message="': others may enter it (mode 0755)"),
    'tempdata_linked_folder_refused': Case(linked_temp_folder, data_file=None, environment=no_config, exit_code=1,
                                           message="': it is a link"),
    'tempdata_planted_fixed_names': Case(planted_fixed_names, environment=no_config, folder_check=check_planted),
    'tempdata_concurrent_sensitivity': Case(written('rc.cir', RC_STEP), data_file=None, environment=no_config,
                                            folder_check=check_concurrent),
    'options_model_libraries': Case(model_library, check=check_library_diode,
                                    environment=options_file(['ModelLibraries={folder}/lib/*.lib'])),
    'options_bad_value': Case(written('rc.cir', RC_STEP), environment=options_file(['ProbeStartDelay=soon']),
                              exit_code=1, list_file=False,
                              message="line 1: bad value 'soon' for option 'ProbeStartDelay'"),
    'options_unknown_name': Case(written('rc.cir', RC_STEP), environment=options_file(['NoSuchOption=1']),
                                 message="line 1: unknown option 'NoSuchOption' ignored"),
    'options_progress_banner': Case(written('rc.cir', RC_STEP),
                                    environment=options_file(['DisplaySimProgressMessage=yes']),
                                    message='*** Run completed at'),
}

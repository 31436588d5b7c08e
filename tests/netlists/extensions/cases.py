"""End-to-end cases of what extends the program's commands: a script plug-in
from the "scripts" folder beside a copy of the program, whose start-up script
runs at start and whose other script runs as a command."""
import os
import shutil

from netlist_checks import Case, SkipCase


def program_beside(folder, program, subfolder, variable, library_name):
    """A copy of the program (a hard link where the file system allows) in
    the scratch folder, with the test library named by the environment
    variable in its `subfolder` under `library_name`."""
    library = os.environ.get(variable)
    if not library or not os.path.isfile(library):
        raise SkipCase('the test library is not named (%s)' % variable)
    home = os.path.join(folder, 'program')
    os.makedirs(os.path.join(home, subfolder))
    copy = os.path.join(home, os.path.basename(program))
    try:
        os.link(program, copy)
    except OSError:
        shutil.copy2(program, copy)
    shutil.copy(library, os.path.join(home, subfolder, library_name))
    return copy


def with_script_plugin(folder, program):
    return program_beside(folder, program, 'scripts', 'SIM_TEST_SCRIPT_PLUGIN', 'TestScripts.so')


def read(path):
    with open(path, encoding='latin-1') as f:
        return f.read()


def check_script_plugin(folder, output):
    """The plug-in's start-up script ran before the run (its listing of no
    netlist leaves an empty file), and its other script listed the netlist
    after the run: as read, the subcircuit call stands as written; with
    /converted, as the reader rewrote it."""
    started = os.path.join(folder, 'init_simulator_ran.lst')
    if not os.path.isfile(started):
        raise AssertionError('the start-up script of the plug-in did not run')
    as_read, converted = read(os.path.join(folder, 'as_read.lst')), read(os.path.join(folder, 'converted.lst'))
    if 'X1 in out half r=2k\n' not in as_read or 'params:' in as_read:
        raise AssertionError('the listing as read holds:\n%s' % as_read)
    if 'X1 in out half  params: r=2k\n' not in converted:
        raise AssertionError('the converted listing holds:\n%s' % converted)


CASES = {
    'script_plugins': Case('script_plugins.cir', program=with_script_plugin, data_file=None,
                           folder_check=check_script_plugin),
}

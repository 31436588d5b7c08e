"""End-to-end cases of where the list file goes. When the netlist's folder
cannot take it, it goes to a new file of a unique name in the user's private
temporary data folder, with a message naming it: never to a fixed name in
the shared temporary folder, where another user may have put a link or a
file of theirs. A link to nothing named as the list file is replaced by the
list file, as the data file replaces one; nothing is made where it points."""
import glob
import os
import stat

from netlist_checks import Case, temp_data_folder

DIVIDER = 'A divider\nV1 in 0 dc 1\nR1 in out 1k\nR2 out 0 3k\n.op\n.end\n'
VICTIM = "the victim's own file\n"
PLANTED = 'planted by another user\n'
OTHER_USER = 65534


def unwritable_project(plant):
    """The netlist in a read-only folder that holds a read-only list file of
    someone else's (root writes any folder: the list file's mode keeps it
    out), and `plant` made at the fixed name in the shared temporary folder
    (the scratch folder, the case's TMPDIR)."""
    def write(folder):
        project = os.path.join(folder, 'project')
        os.mkdir(project)
        netlist = os.path.join(project, 'n.cir')
        with open(netlist, 'w') as f:
            f.write(DIVIDER)
        theirs = os.path.join(project, 'n.out')
        with open(theirs, 'w') as f:
            f.write('their list\n')
        os.chmod(theirs, 0o444)
        if os.geteuid() == 0:
            os.chown(theirs, OTHER_USER, OTHER_USER)
        os.chmod(project, 0o555)
        plant(folder, os.path.join(folder, 'n.out'))
        return netlist
    return write


def plant_link(folder, path):
    with open(os.path.join(folder, 'victim.txt'), 'w') as f:
        f.write(VICTIM)
    os.symlink(os.path.join(folder, 'victim.txt'), path)


def plant_shared_file(_, path):
    with open(path, 'w') as f:
        f.write(PLANTED)
    os.chmod(path, 0o666)


def beside_missing_outdir(plant):
    """The netlist run with /outdir naming a folder that does not exist
    (which root cannot write either), and `plant` made at the fixed name."""
    def write(folder):
        netlist = os.path.join(folder, 'n.cir')
        with open(netlist, 'w') as f:
            f.write(DIVIDER)
        plant(folder, os.path.join(folder, 'n.out'))
        return netlist
    return write


def writable_again(folder):
    os.chmod(os.path.join(folder, 'project'), 0o755)


def text_of(path):
    with open(path, encoding='latin-1') as f:
        return f.read()


def moved_to_private_folder(planted_kept, refusal):
    """The planted name (and a list file of someone else's) are as they
    were; the list went to one new private file, which the message names
    after the refusal of the first place."""
    def check(folder, output):
        planted_kept(folder)
        theirs = os.path.join(folder, 'project', 'n.out')
        if os.path.exists(theirs) and text_of(theirs) != 'their list\n':
            raise AssertionError("the other user's list file was written")
        moved = glob.glob(os.path.join(temp_data_folder(folder), 'n_*.out'))
        if len(moved) != 1:
            raise AssertionError('list files in the private folder: %r' % moved)
        if "%s; the list file goes to '%s'" % (refusal, moved[0]) not in output:
            raise AssertionError('no message naming the list file %s' % moved[0])
        if stat.S_IMODE(os.stat(moved[0]).st_mode) != 0o600 or 'A divider' not in text_of(moved[0]):
            raise AssertionError('the private list file does not hold the listing')
    return check


def victim_kept(folder):
    if not os.path.islink(os.path.join(folder, 'n.out')) or text_of(os.path.join(folder, 'victim.txt')) != VICTIM:
        raise AssertionError('the planted link was followed')


def shared_file_kept(folder):
    if text_of(os.path.join(folder, 'n.out')) != PLANTED:
        raise AssertionError('the list went to the planted file')


def dangling(name):
    """The netlist, and at `name` a link to a file that does not exist."""
    def write(folder):
        os.symlink(os.path.join(folder, 'target.out'), os.path.join(folder, name))
        path = os.path.join(folder, 'n.cir')
        with open(path, 'w') as f:
            f.write(DIVIDER)
        return path
    return write


def link_replaced(name):
    def check(folder, _):
        path = os.path.join(folder, name)
        if os.path.islink(path) or not os.path.isfile(path) or os.path.getsize(path) == 0:
            raise AssertionError('%s is not the output in place of the link' % name)
        if os.path.lexists(os.path.join(folder, 'target.out')):
            raise AssertionError('a file was made where the link pointed')
    return check


PROJECT_REFUSED = "/project/n.out': Permission denied"
OUTDIR_REFUSED = "no/such/n.out': No such file or directory"

CASES = {
    'list_file_moved_past_planted_link': Case(
        unwritable_project(plant_link), list_file=None, cleanup=writable_again,
        folder_check=moved_to_private_folder(victim_kept, PROJECT_REFUSED)),
    'list_file_moved_past_planted_file': Case(
        unwritable_project(plant_shared_file), list_file=None, cleanup=writable_again,
        folder_check=moved_to_private_folder(shared_file_kept, PROJECT_REFUSED)),
    'list_file_outdir_missing_past_planted_link': Case(
        beside_missing_outdir(plant_link), switches=('/outdir', 'no/such'), list_file=None,
        folder_check=moved_to_private_folder(victim_kept, OUTDIR_REFUSED)),
    'list_file_outdir_missing_past_planted_file': Case(
        beside_missing_outdir(plant_shared_file), switches=('/outdir', 'no/such'), list_file=None,
        folder_check=moved_to_private_folder(shared_file_kept, OUTDIR_REFUSED)),
    'list_file_on_dangling_link': Case(dangling('n.out'), folder_check=link_replaced('n.out')),
    'list_file_named_on_dangling_link': Case(dangling('named.out'), switches=('/list', 'named.out'), list_file=None,
                                             folder_check=link_replaced('named.out')),
    'data_file_on_dangling_link': Case(dangling('d.raw'), data_file='d.raw', folder_check=link_replaced('d.raw')),
}

#!/bin/sh
# Runs a test program with a temporary folder, configuration location and
# data location of its own, so that no test reads or writes the machine's
# own: settings a test saves, files it leaves, a channel it opens. The
# folder goes when the program ends.
dir=$(mktemp -d "${TMPDIR:-/tmp}/simtest.XXXXXX") || exit 1
mkdir "$dir/tmp" "$dir/config" "$dir/data" || exit 1
TMPDIR="$dir/tmp" XDG_CONFIG_HOME="$dir/config" XDG_DATA_HOME="$dir/data" "$@"
status=$?
rm -rf "$dir"
exit $status

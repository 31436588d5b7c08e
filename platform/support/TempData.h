// Temporary data of runs (the data files of runs that name none, the index
// and merit files of statistical runs): files under names unique to the run
// in the folder of the user option "TempDataDir" (by default a folder of
// this user's own in the temporary folder), which must be a private folder
// of the user. Files this process removes carry its mark, its process id
// and a part of its own, in their names, "sim<pid>-<own>-<unique>-<name>
// <suffix>" (and so do the files named after them): it removes them when
// asked, when it ends, and when an ending signal stops it. While it lives,
// it holds a lock on its mark's file "sim<pid>-<own>-live" in the folder;
// files of a process that ended otherwise are removed at a later start,
// once no process of this PID namespace has the id and none holds the lock.
#pragma once

#include <string>

#include "platform/support/YString.h"

// The folder, made when missing; empty with the cause when it cannot be used.
YString sp_TempDataFolder(std::string* cause = nullptr);

// Whether temporary data goes away: the user option "SimDataGroupDelete"
// is "OnDelete" (its default); any other value keeps it for the user.
bool sp_TempDataGoesAway();

// Creates a new file in the folder, exclusively, mode 0600, never through a
// link: when temporary data goes away, under this process's mark (see
// above), else as "<name>_<unique><suffix>", left to the user. The open
// descriptor and the path, or -1 with the cause.
int sp_CreateTempDataFile(const std::string& name, const std::string& suffix, std::string& path, std::string& cause);

// Removes the marked files of processes of this user that no longer exist:
// a run in another PID namespace that shares the folder holds its lock.
void sp_RemoveOrphanedTempData();

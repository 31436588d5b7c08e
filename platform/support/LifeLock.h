// Telling a live process from one that is gone, for removing what it left:
// its process id means nothing in another PID namespace (a run in a
// container that shares the folder is told "no such process" of a live run
// outside), but a lock that the process holds for its life on a file of its
// own is seen alike from every namespace.
#pragma once

// Takes the write lock of the whole open file for its open file description
// (not for the process): the lock is held until every descriptor of that
// description is closed, and goes with the process's end however it ends.
// False when another holds a lock on the file.
bool sp_TakeLifeLock(int descriptor);

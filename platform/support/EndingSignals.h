// Clean-ups run when a signal ends the process (SIGTERM, SIGINT, SIGHUP):
// the files and shared memory a process leaves behind otherwise.
#pragma once

// Adds a clean-up; each runs once, inside the signal handler, so it may only
// call what a signal handler may (unlink, shm_unlink). The handler is set
// on the first call, for each of the signals whose action is still the
// default: a signal the process ignores or handles itself is left alone and
// the process goes on to clean up the ordinary way. After the clean-ups the
// signal ends the process as it would have.
void sp_CleanUpOnEndingSignals(void (*cleanup)());

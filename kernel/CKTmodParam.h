// Copying the given parameters and parameter expressions of one model into
// another model of the same device type.
#pragma once

class Circuit;
struct DEVmodel;

// 0, or 2 (E_PANIC) when some given parameter could not be copied; each such
// parameter is reported as an internal error and the copy goes on.
int CKTcopyModelParams(Circuit* circuit, DEVmodel* destination, DEVmodel* source);

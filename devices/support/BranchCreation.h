// Creating the branch-current equation that an instance owns.
#pragma once

class Circuit;
struct DEVinstance;

// Creates or finds the branch-current equation named after the instance, "#"
// and the suffix, and gives its number; the node table's status, 0 on success.
int DEVcreateBranch(Circuit* circuit, int* equation, const char* instanceName, const char* suffix,
                    DEVinstance* instance);

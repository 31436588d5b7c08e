// The modules beside the program that only some start modes load.
#pragma once

// The entry `entry` of the module `file` in the program's folder, loaded on
// the first call; throws a QuorvaneException "Cannot load the <what>: <why>"
// when it cannot be loaded.
void* programModuleEntry(const char* file, const char* entry, const char* what);

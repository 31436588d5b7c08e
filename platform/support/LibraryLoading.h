// Loading shared libraries and finding their entries; each library is opened
// once (by its canonical path) and stays loaded until it is released.
#pragma once

// The address of the entry `name` of a shared library, opening the library on
// first use; null when the library or the entry is missing. `path` is a file
// path (logical names translated; ".so" appended when it has no extension);
// with `inFolder` set, a bare file name is looked up in `folder` (a relative
// folder is beside the program). A null `name` releases the library and
// returns null.
void* sp_GetLibraryFunction(const char* path, const char* name, bool inFolder, const char* folder);

// Why the calling thread's last attempt to open a library failed (the
// loader's text, or that there is no such file); empty after a success.
const char* sp_LibraryOpenError();

// Whether the library of that path is open now.
bool sp_IsLibraryLoaded(const char* path, bool inFolder, const char* folder);

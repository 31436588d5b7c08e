// The script library: a static table of named start-up scripts for the front
// end, handed out by its one export.
#pragma once

struct ScriptEntry {
  const char* name;
  const char* text;
};

// Stores the address of the library's table and its number of entries (2).
// The table belongs to the library and stays valid while it is loaded.
extern "C" void script_Get(const ScriptEntry** table, int* count);

// Script plug-ins: shared libraries of the "scripts" folder, each handing out
// named scripts through its entry "script_Get". Every script becomes a
// command of the script processor; running it runs the script's lines.
#pragma once

class MessageHandler;

// One script of a plug-in's table: its name and its text, one command a line.
struct ScpScriptEntry {
  const char* name;
  const char* text;
};

// The entry of a script plug-in: stores the address of its table and the
// number of its entries; the table stays valid while the library is loaded.
using ScpScriptGetFunction = void (*)(const ScpScriptEntry** table, int* count);

// Loads the shared libraries (".so") of the folder in name order (a relative
// folder is beside the program) and makes each script a command. A library
// that cannot be loaded or has no "script_Get", and a script named like a
// command already known, are reported as warnings and left out. A missing
// folder loads nothing. Returns the number of scripts made commands.
int scp_LoadScriptPlugins(const char* folder, MessageHandler& messages);

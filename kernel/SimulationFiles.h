// Files that a netlist names for device code to read (a source's "pwlfile"):
// opened through the file service of the simulation, which run control
// installs, so that files embedded in the netlist and logical paths are
// found as netlist entry finds them, and the file opened is recorded with
// the netlist's files.
#pragma once

#include <cstdio>

#include "platform/support/InstalledTable.h"

struct SimulationFileService {
  // (name, mode, tag or null) -> the opened file, or null.
  std::FILE* (*open)(const char* name, const char* mode, const char* tag);
};

// Installs the service while the object lives.
using SimulationFileServiceRegistration = InstalledTable<SimulationFileService>::Registration;

// Opens `name` with `mode` through the installed service; without one, the
// logical path is translated and the file opened. The caller closes it.
std::FILE* openSimulationFile(const char* name, const char* mode, const char* tag);

// Files that a netlist names for device code to read (a source's "pwlfile"):
// opened through the file service of the simulation, which run control
// installs, so that files embedded in the netlist and logical paths are
// found as netlist entry finds them, and the file opened is recorded with
// the netlist's files and as an input of the run.
#pragma once

#include <cstdio>

#include "platform/support/InstalledTable.h"
#include "platform/support/YString.h"

struct SimulationFileService {
  // (name, what the file is ("PWL file"), refusal) -> the file opened for
  // reading, or null; `refusal` says why when the run may not read it.
  std::FILE* (*openInput)(const char* name, const char* what, YString& refusal);
};

// Installs the service while the object lives.
using SimulationFileServiceRegistration = InstalledTable<SimulationFileService>::Registration;

// Opens `name` for reading through the installed service; without one, the
// logical path is translated, recorded as the current run's input and the
// file opened. Null when it cannot be opened, with the reason in `refusal`
// when the run may not read it. The caller closes the file.
std::FILE* openSimulationInput(const char* name, const char* what, YString& refusal);

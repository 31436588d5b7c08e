// Opening netlist-named files through the simulation's file service.
#include "kernel/SimulationFiles.h"

#include "platform/support/PathNames.h"

std::FILE* openSimulationFile(const char* name, const char* mode, const char* tag) {
  if (!name || !mode)
    return nullptr;
  if (const SimulationFileService* service = InstalledTable<SimulationFileService>::get())
    return service->open(name, mode, tag);
  return std::fopen(sp_TranslateSystemPath(name).c_str(), mode);
}

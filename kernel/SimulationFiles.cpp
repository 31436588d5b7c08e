// Opening netlist-named files through the simulation's file service.
#include "kernel/SimulationFiles.h"

#include "platform/support/PathNames.h"
#include "platform/support/RunFiles.h"

// Opens a named input through the installed service, or else by translating the path and recording
// it before the open.
std::FILE* openSimulationInput(const char* name, const char* what, YString& refusal) {
  if (!name)
    return nullptr;
  if (const SimulationFileService* service = InstalledTable<SimulationFileService>::get())
    return service->openInput(name, what, refusal);
  const YString path = sp_TranslateSystemPath(name);
  // An empty answer permits the open, so a failing fopen leaves refusal empty.
  if (!(refusal = sp_RecordRunInput(path, what)).isEmpty())
    return nullptr;
  return std::fopen(path.c_str(), "r");
}

// The simulation's file service: files that device code names (a source's
// "pwlfile") are found as netlist entry finds them, and recorded.
#include "kernel/SimulationFiles.h"
#include "reader/circ/CircuitDescription.h"
#include "runcontrol/Simulation.h"
#include "platform/support/PathNames.h"
#include "platform/support/RunFiles.h"

std::FILE* Simulation::openFile(const char* name, const char* mode, const char* tag) {
  CircuitDescription* circ = circuitDescription();
  if (circ) {
    const YString embedded = circ->findEmbeddedFile(YString(name));
    if (!embedded.isEmpty())
      return std::fopen(embedded.c_str(), mode);
  }
  const YString path = sp_TranslateSystemPath(name);
  std::FILE* file = std::fopen(path.c_str(), mode);
  if (file && circ)
    circ->addEmbeddedFile(path, YString(tag ? tag : ""));
  if (file && mode[0] == 'r')
    files_.addInput(path);
  return file;
}

namespace {

std::FILE* openForCurrentSimulation(const char* name, const char* mode, const char* tag) {
  return getCurrentSimulation()->openFile(name, mode, tag);
}

const SimulationFileService kService{openForCurrentSimulation};
const SimulationFileServiceRegistration kRegistration(&kService);

} // namespace

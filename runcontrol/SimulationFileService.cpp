// The simulation's file service: files that device code names (a source's
// "pwlfile") are found as netlist entry finds them, and recorded.
#include "kernel/SimulationFiles.h"
#include "reader/circ/CircuitDescription.h"
#include "runcontrol/Simulation.h"
#include "platform/support/PathNames.h"
#include "platform/support/RunFiles.h"

std::FILE* Simulation::openInput(const char* name, const char* what, YString& refusal) {
  CircuitDescription* circ = circuitDescription();
  if (circ) {
    const YString embedded = circ->findEmbeddedFile(YString(name));
    if (!embedded.isEmpty())
      return std::fopen(embedded.c_str(), "r");
  }
  const YString path = sp_TranslateSystemPath(name);
  if (!(refusal = files_.addInput(path, what)).isEmpty())
    return nullptr;
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (file && circ)
    circ->addEmbeddedFile(path, YString());
  return file;
}

namespace {

std::FILE* openForCurrentSimulation(const char* name, const char* what, YString& refusal) {
  return getCurrentSimulation()->openInput(name, what, refusal);
}

const SimulationFileService kService{openForCurrentSimulation};
const SimulationFileServiceRegistration kRegistration(&kService);

} // namespace

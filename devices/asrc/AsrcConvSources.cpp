// The arbitrary source's registry of tracked quantities and the names under
// which the convergence report lists them.
#include <string>

#include "kernel/CktSymbolTable.h"
#include "kernel/SimErrorCode.h"
#include "devices/asrc/Asrc.h"

void ASRCconvSources::registerSource(Circuit* circuit, const char* name, int key) {
  const char* stored = devif_InternString(circuit, name);
  for (const ConvSourceEntry& e : entries)
    if (e.name == stored && e.key == key)
      return;
  entries.push_front({stored, key, 0.0, 0.0});
}

// Callers pass the stored copy of the name: entries match by pointer.
void ASRCconvSources::updateSource(Circuit*, const char* name, int key, double value) {
  for (ConvSourceEntry& e : entries)
    if (e.name == name && e.key == key) {
      e.delta = value - e.value;
      e.value = value;
      return;
    }
}

int ASRCinternalNodeNames(Circuit* circuit, DEVinstance* instance, YVector<const char*>* names) {
  const ASRCconvSources& sources = asrc(instance).convSources;
  names->clear();
  names->push_back(devif_InternString(circuit, ""));
  for (const ConvSourceEntry& e : sources.entries)
    names->push_back(devif_InternString(circuit, (std::string(e.name) + "_" + std::to_string(e.key)).c_str()));
  return OK;
}

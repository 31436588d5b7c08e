// The device tables of the operating-point report: the ask-only quantities
// of every listed instance and model, by device type.
#include <string>

#include "kernel/Circuit.h"
#include "analysis/reports/ReportTables.h"
#include "analysis/reports/RunReports.h"
#include "devices/DeviceDatabase.h"

// Writes one headed section per device type that has models and something to show, instance blocks
// before model blocks. The parameter sets are collected first, because they decide whether the
// type gets a heading at all.
void CKTwriteOpDeviceTables(Circuit* circuit, std::FILE* file) {
  bool first = true;
  for (int type = 0; type < circuit->numDeviceTypes; ++type) {
    if (!circuit->modelLists[type])
      continue;
    const ParamSet instances = CKTcollectParamSet(circuit, type, ParamSelection::InstanceOutputs);
    const ParamSet models = CKTcollectParamSet(circuit, type, ParamSelection::ModelOutputs);
    if (instances.empty() && models.empty())
      continue;
    if (!first)
      std::fputs("\n", file);
    // Cleared only once a type is sure to be printed, so skipped types leave no stray blank line
    // before the first section.
    first = false;
    const std::string heading =
        std::string("Operating point for devices of type ") + circuit->deviceDatabase->device(type)->name;
    writeUnderlined(file, heading.c_str());
    if (!instances.empty())
      CKTwriteInstanceBlocks(circuit, type, file, instances, false);
    if (!models.empty())
      CKTwriteModelBlocks(circuit, type, file, models, false);
  }
}

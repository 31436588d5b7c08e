// Circuit entry whose decks start from a model map of the caller's (the
// entry tests' devices) instead of the process-wide one.
#pragma once

#include <memory>

#include "devicetypes/ModelMapTable.h"
#include "reader/entry/NetlistCircuitEntry.h"

class TestDeviceEntry : public NetlistCircuitEntry {
public:
  explicit TestDeviceEntry(const ModelMapTable& map) : map_(map) {}
  std::shared_ptr<ModelMapTable> copyModelMapTable() override { return std::make_shared<ModelMapTable>(map_); }

private:
  const ModelMapTable& map_;
};

// The model map table: the ordered list of model map entries that says which
// device implements a model type name. The first entry that matches wins, so
// order matters. One table is process-wide; each netlist deck works on a copy.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "kernel/device/ModelTypeRegistry.h"
#include "devicetypes/ModelMapEntry.h"

// Installing devices registers their model type names here (see
// registerDeviceModelType and removeModelMapEntries).
class ModelMapTable : public ModelTypeRegistry {
public:
  ModelMapTable();
  // Copies the entries (with their lists) under the other table's lock.
  ModelMapTable(const ModelMapTable& other);
  ModelMapTable& operator=(const ModelMapTable&) = delete;

  int registerModelType(const DeviceMapRequest& request) override;
  bool removeDeviceTypes(const YString& deviceName) override;

  // A stamp no other table and no earlier state of this one had: the table's
  // own changes (registration, removal, remapping, version choice) take a new
  // one, so a choice drawn from the entries holds while the stamp stays.
  std::uint64_t revision() const { return revision_.load(std::memory_order_acquire); }
  void noteChange();

  // Held while `entries` of a table that other threads may use is read or changed.
  mutable std::recursive_mutex mutex;
  std::vector<ModelMapEntry> entries;

private:
  std::atomic<std::uint64_t> revision_;
};

// The process-wide table, made on first use with the entries "c" and "cap" of
// the capacitor family "$capacitor" (kind lkDeviceC; "c" is the letter default).
ModelMapTable* getModelMapTable();

// The device that an alias name stands for where one device is needed: the
// first device of its family ("$capacitor" gives "CAP1"); other names as they are.
YString resolveAliasName(const YString& name);

// The devices of an alias family, in their order; empty for a name that is no alias.
std::vector<YString> aliasFamilyDevices(const YString& aliasName);

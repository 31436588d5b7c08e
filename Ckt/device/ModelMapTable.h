// The model map: which simulator device a model type name (with level and
// version) stands for. Installed devices register their names here.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// One model type name of an installed device, as the installer hands it over.
struct ModelTypeRecord {
  std::string typeName; // the entry's type name followed by the caller's suffix
  const char* deviceName;
  std::int32_t level;
  std::int32_t terminalCount;
  std::int32_t letter;
  std::uint8_t firstFlag;
  const char* version;
  const char* defaultParam;
  std::uint8_t secondFlag;
};

// Results of registerDeviceModelType.
enum ModelMapResult : int {
  MODELMAP_OK = 0,
  MODELMAP_LINEKIND_REMAP = 1,        // the name is mapped already with another line kind
  MODELMAP_TOO_FEW_TERMINALS = 2,     // the letter's line kind needs more terminals
  MODELMAP_REMAP_TOO_FEW_TERMINALS = 3,
};

class ModelMapTable {
public:
  struct Entry {
    std::string typeName;
    std::string deviceName;
    std::int32_t level;
    std::int32_t terminalCount;
    std::int32_t letter;
    std::string version;
    std::string defaultParam;
    std::uint8_t firstFlag;
    std::uint8_t secondFlag;
  };

  // What a device letter's line accepts: its line kind and the least number of
  // terminals a device under it must have. Letters without a rule are their own
  // line kind and accept any terminal count.
  void setLetterRule(std::int32_t letter, std::int32_t lineKind, std::int32_t minTerminals);

  int registerType(const ModelTypeRecord& record);
  void removeDevice(const char* deviceName);
  // The device for a model type name, level and version (case-blind), copied.
  std::optional<Entry> find(const char* typeName, std::int32_t level, const char* version) const;
  // The first device registered under a netlist letter without a level, for
  // device lines that name no model; null when none.
  std::optional<Entry> findForLetter(std::int32_t letter) const;
  std::size_t size() const;

private:
  struct LetterRule {
    std::int32_t letter;
    std::int32_t lineKind;
    std::int32_t minTerminals;
  };
  std::int32_t lineKindOf(std::int32_t letter) const;
  std::int32_t minTerminalsOf(std::int32_t letter) const;

  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
  std::vector<LetterRule> rules_;
};

// The process-wide model map, created on first use.
ModelMapTable* getModelMapTable();
// Registers a model type name of an installed device: 0 without doing anything
// when the type name or the device name is empty; otherwise a ModelMapResult.
// A null map stands for the process-wide one, here and below.
int registerDeviceModelType(ModelMapTable* map, const ModelTypeRecord& record);
// Removes every entry of that device name.
void removeModelMapEntries(ModelMapTable* map, const char* deviceName);

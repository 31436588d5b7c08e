// The compatibility modes of a source: while the source reads its input every
// .options line is scanned here, and at the end the options the reached
// levels imply (and the input did not set) become generated .options lines,
// or .map lines that send models to other devices.
#pragma once

#include <array>
#include <vector>

#include "kernel/CompatibilityOptionTable.h"
#include "kernel/CktSymbolTable.h"
#include "reader/entry/CircuitEntry.h"
#include "reader/entry/OptionScanner.h"
#include "platform/support/YString.h"

class DeviceDatabaseInterface;

struct CompatibilityMapRow {
  const char* option;
  int value;
  const char* mapText;
  const char* device; // the device the row sends models to
};

inline constexpr std::array<CompatibilityMapRow, 10> kCompatibilityMapTable = {{
    {"spiceMosChargeModel", 1, "ModelName=nmos,Level=1,Device=MOS1_YC", "MOS1_YC"},
    {"spiceMosChargeModel", 1, "ModelName=pmos,Level=1,Device=MOS1_YC", "MOS1_YC"},
    {"spiceMosChargeModel", 1, "ModelName=nmos,Level=2,Device=MOS2_YC", "MOS2_YC"},
    {"spiceMosChargeModel", 1, "ModelName=pmos,Level=2,Device=MOS2_YC", "MOS2_YC"},
    {"spiceMosChargeModel", 1, "ModelName=nmos,Level=3,Device=MOS3_YC", "MOS3_YC"},
    {"spiceMosChargeModel", 1, "ModelName=pmos,Level=3,Device=MOS3_YC", "MOS3_YC"},
    {"hspiceModels", 1, "ModelName=nmos,Level=54,Device=BSIM4V4.81", "BSIM4V4.81"},
    {"hspiceModels", 1, "ModelName=pmos,Level=54,Device=BSIM4V4.81", "BSIM4V4.81"},
    {"hspiceModels", 1, "ModelName=R,Level=0,Device=HspiceRes", "HspiceRes"},
    {"hspiceModels", 1, "ModelName=D,Level=1,Device=DIODE3", "DIODE3"},
}};

class SourceOptionScanner : public OptionScanner {
public:
  SourceOptionScanner();

  CktSymbolTable* getOptionsRecord() override { return &symbols_; }
  int setOption(const OptionDefinition& definition, const IFparamValue& value, bool force) override;

  // The input set the implied option itself.
  void markGiven(const YString& name);
  // Rows of that mode option become implied when the level reaches theirs;
  // a lower level clears them. True when a row matched.
  bool applyModeLevel(const YString& name, int level);
  // Map rows of that option are selected when the value equals theirs.
  bool applyMapOption(const YString& name, int value);
  bool hasSeen(const YString& name) const { return seenOptions_.contains(name.str()); }
  bool isImplied(std::size_t row) const { return implied_[row]; }
  bool isGiven(std::size_t row) const { return given_[row]; }
  bool isMapSelected(std::size_t row) const { return mapSelected_[row]; }

  // The .options and .map lines that the reached levels imply, in order.
  // Map lines are made only for devices that the database holds.
  std::vector<YString> impliedLines(DeviceDatabaseInterface* devices);

private:
  NameSet seenOptions_;
  std::array<bool, kCompatibilityOptionTable.size()> given_{};
  std::array<bool, kCompatibilityOptionTable.size()> implied_{};
  std::array<bool, kCompatibilityMapTable.size()> mapSelected_{};
  CktSymbolTable symbols_;
};

// The user options that give the levels when a netlist does not set them.
inline constexpr const char* kPSpiceCompatibilityOption = "PSpiceCompatibility";
inline constexpr const char* kHSpiceCompatibilityOption = "HSpiceCompatibility";

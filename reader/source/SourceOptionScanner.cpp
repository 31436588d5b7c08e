// Compatibility levels and the option and map lines they imply.
#include "reader/source/SourceOptionScanner.h"

#include <cmath>
#include <string>

#include "kernel/OptionDefinition.h"
#include "kernel/device/DeviceDatabaseInterface.h"
#include "kernel/device/IFparamValue.h"
#include "platform/support/UserOptions.h"

namespace {

// Turns compatibility levels into netlist lines. Each scanned option passes through setOption,
// which records it as given and updates which table rows its value selects; the user options
// defined here supply levels for modes the input leaves unset. impliedLines runs last and writes a
// line for each row that is implied but not given, with some options turned into device maps
// instead.
MakeOption pspiceCompatibility(kPSpiceCompatibilityOption, UserOptionType::Int, "1", 0, false);
MakeOption hspiceCompatibility(kHSpiceCompatibilityOption, UserOptionType::Int, "0", 0, false);

int integerOf(const IFparamValue& value) {
  if (value.getKind() == IF_VALUE_INTEGER)
    return value.integer();
  // The bound keeps the cast within the range of int; 2.7 becomes 2, while infinities, NaN and
  // larger values give 0.
  if (value.getKind() == IF_VALUE_REAL && std::isfinite(value.real()) && std::fabs(value.real()) < 2e9)
    return static_cast<int>(value.real());
  return 0;
}

} // namespace

SourceOptionScanner::SourceOptionScanner() : symbols_(nullptr) {}

int SourceOptionScanner::setOption(const OptionDefinition& definition, const IFparamValue& value, bool) {
  const YString name(definition.keyword ? definition.keyword : "");
  seenOptions_.insert(name.str());
  markGiven(name);
  applyModeLevel(name, integerOf(value));
  applyMapOption(name, integerOf(value));
  return 0;
}

void SourceOptionScanner::markGiven(const YString& name) {
  for (std::size_t row = 0; row < kCompatibilityOptionTable.size(); ++row)
    if (name.equalsNoCase(kCompatibilityOptionTable[row].impliedOption))
      given_[row] = true;
}

bool SourceOptionScanner::applyModeLevel(const YString& name, int level) {
  bool matched = false;
  for (std::size_t row = 0; row < kCompatibilityOptionTable.size(); ++row) {
    if (!name.equalsNoCase(kCompatibilityOptionTable[row].modeOption))
      continue;
    // Assigned rather than only set, so the last level wins: level 2 followed by 1 clears a row
    // that needs 2.
    implied_[row] = level >= kCompatibilityOptionTable[row].smallestLevel;
    matched = true;
  }
  return matched;
}

bool SourceOptionScanner::applyMapOption(const YString& name, int value) {
  bool matched = false;
  for (std::size_t row = 0; row < kCompatibilityMapTable.size(); ++row) {
    if (!name.equalsNoCase(kCompatibilityMapTable[row].option))
      continue;
    // Setting spiceMosChargeModel to 1 selects its six rows, and a later 0 clears them again.
    mapSelected_[row] = value == kCompatibilityMapTable[row].value;
    matched = true;
  }
  return matched;
}

std::vector<YString> SourceOptionScanner::impliedLines(DeviceDatabaseInterface* devices) {
  std::vector<YString> lines;
  // The index is unsigned, so it is tested before the decrement; the body sees the last row first
  // and row 0 last.
  for (std::size_t row = kCompatibilityOptionTable.size(); row-- > 0;) {
    const CompatibilityOptionRow& option = kCompatibilityOptionTable[row];
    if (!implied_[row] || given_[row])
      continue;
    const YString name(option.impliedOption);
    // An option that the map table knows yields no .options line. It selects map rows instead, so
    // this loop must finish before the map loop below.
    if (applyMapOption(name, static_cast<int>(option.value)))
      continue;
    std::string line = std::string(".options ") + option.impliedOption;
    if (!option.flagOnly)
      line += "=" + YString(option.value).str();
    // Stops another row for the same option from adding a second line, so the row nearest the end
    // of the table wins.
    markGiven(name);
    lines.emplace_back(std::move(line));
  }
  // Also walked backwards: with hspiceModels at 1 and its devices present, the DIODE3 map comes
  // first. A null database gives no map lines.
  for (std::size_t row = kCompatibilityMapTable.size(); row-- > 0;) {
    const CompatibilityMapRow& map = kCompatibilityMapTable[row];
    // A row for a device the program does not hold would only fail at entry.
    if (mapSelected_[row] && devices && devices->findDevice(map.device) >= 0)
      lines.emplace_back(std::string(".map ") + map.mapText);
  }
  return lines;
}

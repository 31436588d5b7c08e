// Keep patterns: which of the vectors an analysis could write are stored. A
// list holds plain names, wildcard patterns ('^' in front), level patterns
// ("*v", "**i" ...), path tails ("X1.*v", "X1.**d") and exclusions
// ("X1.~*", "X1.~**"), and matches candidate vectors against them.
#pragma once

#include <cstdint>
#include <list>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/support/YString.h"

// A vector that could be written; the selection marks those it keeps.
class KeepObject {
public:
  KeepObject() = default;
  KeepObject(const KeepObject&) = default;
  KeepObject(KeepObject&&) = default;
  KeepObject& operator=(const KeepObject&) = default;
  KeepObject& operator=(KeepObject&&) = default;
  virtual ~KeepObject() = default;
  virtual void markNeeded() = 0;
  virtual bool isNeeded() const { return false; }

  YString name;
  std::int32_t type = 2; // physical type: 2 voltage, 3 current, 23 digital; others count as voltages
  bool internal = false; // a device-internal vector
  bool aci = false;      // marked as an ACI current
};

// How one candidate was matched; the fields rank the matched candidates.
struct KeepMatch {
  KeepObject* candidate = nullptr;
  bool exactName = false;
  bool wildcard = false;
  bool parentTail = false;
  bool ancestorTail = false;
  bool outsideLibrary = false;
  bool parentMarked = false;
  bool digital = false;
  bool plainVoltage = false;
  bool plainCurrent = false;
  bool aci = false;
  bool internal = false;
  int depth = -1;
};

using NoCaseNameSet = std::unordered_set<std::string, NoCaseHash, NoCaseEqual>;

class KeepList {
public:
  static constexpr int kNoDepthLimit = 1073741823;

  // Classifies and stores a pattern; a pattern already stored is ignored.
  void add(const YString& pattern);
  // Clears the level flag of a level pattern and removes the stored pattern
  // (case ignored); returns how many went. Wildcard patterns stay.
  int remove(const YString& pattern);
  bool contains(const YString& name) const { return patterns_.contains(name.str()); }
  const NoCaseNameSet& patterns() const { return patterns_; }

  void takeLibraryInstances(const std::list<YString>& paths);
  void takeMarkedInstances(const std::list<YString>& paths);

  void setKeepInternal(bool keep) { keepInternal_ = keep; }
  void setKeepAllAci(bool keep) { keepAllAci_ = keep; }
  void setBelowTopLevel(bool below) { belowTopLevel_ = below; }
  void setDepthLimit(int depth) { depthLimit_ = depth; }
  int depthLimit() const { return depthLimit_; }

  // Matches the candidate of `m` and fills the rest of `m`.
  bool match(KeepMatch& m) const;
  // False when no candidate of physical type `type` can match, so that such
  // candidates need not be made at all.
  bool canMatchType(std::int32_t type) const;

private:
  enum Level { AllVoltages, AllCurrents, AllDigital, TopVoltages, TopCurrents, TopDigital, LevelCount };
  static int levelOf(std::string_view pattern);
  bool excludedByPath(std::string_view parent, std::span<const std::string_view> ancestors) const;
  bool matchesTail(std::string_view parent, std::span<const std::string_view> ancestors, std::int32_t type,
                   KeepMatch& m) const;

  NoCaseNameSet patterns_;
  std::size_t levelPatterns_ = 0; // the stored patterns that are level patterns
  bool levels_[LevelCount] = {};
  bool keepInternal_ = false;
  bool keepAllAci_ = false;
  bool hasTailPatterns_ = false;
  bool hasExclusions_ = false; // a path exclusion ("X.~*", "X.~**") was added
  bool belowTopLevel_ = false;
  int depthLimit_ = kNoDepthLimit;
  std::list<YString> wildcards_;
  NoCaseNameSet libraryInstances_;
  NoCaseNameSet markedInstances_;
};

// Marks the candidates to keep: every match is ranked, and the best
// `quotaFactor` (clamped to 0..1) share of them is kept, together with every
// further one that was named exactly.
void selectKeptVectors(const KeepList& keeps, double quotaFactor, const std::vector<KeepObject*>& candidates);

// Storing keep patterns and matching one candidate vector against them.
#include "reader/keep/KeepList.h"

#include <vector>

#include "platform/support/WildcardFilter.h"

namespace {

// Stores keep patterns in a form that makes testing many candidates cheap. add files each pattern
// in the name set and also sets flags, level switches or a wildcard entry, which match later uses
// to skip lookups that cannot succeed. match tries the exact name first, then wildcards, path
// exclusions, path tails and finally the level switches, and notes in the KeepMatch how it
// succeeded. The instance sets and option settings must be in place before match is called, since
// it reads them directly.
constexpr std::int32_t kVoltage = 2;
constexpr std::int32_t kCurrent = 3;
constexpr std::int32_t kDigital = 23;

std::int32_t normalisedType(std::int32_t type) { return type == kCurrent || type == kDigital ? type : kVoltage; }

bool endsWithTail(std::string_view pattern) {
  // Without this check the subtraction below would wrap around for a shorter pattern and substr
  // would throw.
  if (pattern.size() < 2)
    return false;
  const std::string_view tail = pattern.substr(pattern.size() - 2);
  return sp_EqualNoCase(tail, "*v") || sp_EqualNoCase(tail, "*i") || sp_EqualNoCase(tail, "*d");
}

// The tail letter of a candidate type: v, i or d.
const char* tailLetter(std::int32_t type) { return type == kCurrent ? "i" : type == kDigital ? "d" : "v"; }

} // namespace

int KeepList::levelOf(std::string_view pattern) {
  // The order must be that of the Level enum, because the index found here is used directly in
  // levels_. "*i" gives 4, which is TopCurrents.
  static constexpr const char* kLevelPatterns[LevelCount] = {"**v", "**i", "**d", "*v", "*i", "*d"};
  for (int level = 0; level < LevelCount; ++level)
    if (sp_EqualNoCase(pattern, kLevelPatterns[level]))
      return level;
  return -1;
}

void KeepList::add(const YString& pattern) {
  if (patterns_.contains(pattern.str()))
    return;
  const std::string& text = pattern.str();
  // The wildcard is kept without its '^', while the name set holds it with the '^'.
  if (!text.empty() && text[0] == '^')
    wildcards_.emplace_back(text.substr(1));
  else if (!text.empty() && text[0] == '*') {
    if (const int level = levelOf(text); level >= 0)
      levels_[level] = true;
  } else if (endsWithTail(text))
    hasTailPatterns_ = true;
  // Counted just once per stored pattern, thanks to the early return above; match compares this
  // count with the size of the set.
  levelPatterns_ += levelOf(text) >= 0;
  // Without exclusions no candidate's path needs looking up.
  if (text.ends_with(".~*") || text.ends_with(".~**"))
    hasExclusions_ = true;
  patterns_.insert(text);
}

int KeepList::remove(const YString& pattern) {
  const int level = levelOf(pattern.view());
  if (level >= 0)
    levels_[level] = false;
  // The set holds no duplicates, so this is 0 or 1, and the level count drops only if the pattern
  // was really stored. The tail and exclusion flags stay set, which costs lookups but changes no
  // result.
  const auto erased = patterns_.erase(pattern.str());
  if (level >= 0)
    levelPatterns_ -= erased;
  return static_cast<int>(erased);
}

void KeepList::takeLibraryInstances(const std::list<YString>& paths) {
  for (const YString& path : paths)
    libraryInstances_.insert(path.str());
}

void KeepList::takeMarkedInstances(const std::list<YString>& paths) {
  for (const YString& path : paths)
    markedInstances_.insert(path.str());
}

bool KeepList::excludedByPath(std::string_view parent, std::span<const std::string_view> ancestors) const {
  // ".~*" reaches only vectors directly inside the instance, ".~**" those at any depth. For
  // X1.X2.out, "X1.~**" excludes it but "X1.~*" does not, since its parent is X1.X2.
  if (patterns_.contains(std::string(parent) + ".~*"))
    return true;
  for (std::string_view ancestor : ancestors)
    if (patterns_.contains(std::string(ancestor) + ".~**"))
      return true;
  return false;
}

bool KeepList::matchesTail(std::string_view parent, std::span<const std::string_view> ancestors, std::int32_t type,
                           KeepMatch& m) const {
  const std::string letter = tailLetter(type);
  // A current in X1.X2 looks for "X1.X2.*i" here, then for "X1.**i" and "X1.X2.**i" below.
  if (patterns_.contains(std::string(parent) + ".*" + letter)) {
    m.parentTail = true;
    return true;
  }
  for (std::string_view ancestor : ancestors)
    if (patterns_.contains(std::string(ancestor) + ".**" + letter)) {
      m.ancestorTail = true;
      return true;
    }
  return false;
}

bool KeepList::canMatchType(std::int32_t type) const {
  // Names, path tails and wildcards may match any type: only level patterns
  // are bound to one.
  if (!wildcards_.empty())
    return true;
  for (const std::string& pattern : patterns_)
    if (levelOf(pattern) < 0)
      return true;
  // Voltages, currents and digital have the same order in both halves of the enum, so one offset
  // serves both.
  const int offset = normalisedType(type) == kCurrent ? 1 : normalisedType(type) == kDigital ? 2 : 0;
  return levels_[TopVoltages + offset] || levels_[AllVoltages + offset];
}

bool KeepList::match(KeepMatch& m) const {
  const KeepObject& candidate = *m.candidate;
  const std::string& name = candidate.name.str();
  const std::int32_t type = normalisedType(candidate.type);

  // Level patterns all begin with '*': where they are the only patterns, a
  // name that does not is named by none, and is not looked up.
  bool matched = (levelPatterns_ != patterns_.size() || name.starts_with('*')) && patterns_.contains(name);
  m.exactName = matched;
  for (auto it = wildcards_.begin(); !matched && it != wildcards_.end(); ++it)
    if (sp_FilterString(name, it->view()))
      matched = m.wildcard = true;

  bool excluded = (candidate.internal && !keepInternal_) || (candidate.aci && !keepAllAci_);
  bool split = false;
  int parts = 1;
  // Path exclusions are looked at only for names not yet matched, so an exact name or a wildcard
  // wins over them.
  if (!excluded && !matched) {
    split = true;
    // The paths before each dot; a name without dots is its own, and then
    // no list is made: most candidates of a flat circuit have none.
    const std::string_view whole = name;
    std::vector<std::string_view> prefixes;
    // X1.X2.out gives the prefixes X1 and X1.X2 and three parts, hence depth 2.
    for (std::size_t dot = whole.find('.'); dot != std::string_view::npos; dot = whole.find('.', dot + 1)) {
      prefixes.push_back(whole.substr(0, dot));
      ++parts;
    }
    const std::span<const std::string_view> ancestors =
        prefixes.empty() ? std::span<const std::string_view>(&whole, 1) : std::span<const std::string_view>(prefixes);
    const std::string_view parent = ancestors.back();
    excluded = hasExclusions_ && excludedByPath(parent, ancestors);
    if (!excluded) {
      if (hasTailPatterns_)
        matched = matchesTail(parent, ancestors, type, m);
      if (!matched && parts > 1) {
        // Holds only if no enclosing instance is a library one. It does not decide the match but
        // serves the ranking.
        m.outsideLibrary = true;
        for (std::string_view ancestor : ancestors)
          if (libraryInstances_.contains(ancestor))
            m.outsideLibrary = false;
        m.parentMarked = markedInstances_.contains(parent);
      }
      if (!matched) {
        const int depth = parts - 1;
        const bool withinLimit = depth <= depthLimit_;
        const int offset = type == kCurrent ? 1 : type == kDigital ? 2 : 0;
        const bool top = levels_[TopVoltages + offset];
        const bool all = levels_[AllVoltages + offset];
        // A top pattern takes depth 0 whatever the limit is, and deeper vectors only in a marked
        // parent with belowTopLevel_ set. An all pattern obeys the limit throughout.
        matched = (top && depth == 0) || (top && withinLimit && m.parentMarked && belowTopLevel_) ||
                  (all && withinLimit);
      }
    }
  }
  if (matched && !excluded) {
    // A name matched before the path was split has no computed depth and gets -1, which ranks
    // ahead of 0.
    m.depth = split ? parts - 1 : -1;
    m.digital = type == kDigital;
    m.plainVoltage = type == kVoltage && !candidate.internal;
    m.plainCurrent = type == kCurrent && !candidate.aci;
    m.internal = candidate.internal;
    m.aci = candidate.aci;
  }
  return matched;
}

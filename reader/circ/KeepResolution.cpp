// The effective keep patterns: the entered patterns, the switch words and the
// keep options turned into the list that decides which vectors are stored.
#include <cmath>

#include "reader/circ/CircuitDescription.h"

// Collects keep patterns and switch words such as "/top" in one list, then derives resolvedKeeps_
// from them and the options. Patterns, options and instance paths must be entered before
// resolveKeeps runs, and selectNeeded, which reads its result, comes after.
void CircuitDescription::addKeep(const YString& pattern) { keepList_.add(pattern); }

void CircuitDescription::resolveKeeps() {
  const auto listed = [this](const char* word) { return keepList_.contains(word); };
  bool voltages = true, currents = true, digital = true;
  if (keepNothingByDefault_ || getBoolOption("KeepNone"))
    voltages = currents = digital = false;
  if (getBoolOption("noVolt") || getBoolOption("KeepNov") || listed("/nov"))
    voltages = false;
  if (getBoolOption("noCur") || getBoolOption("KeepNoi") || listed("/noi"))
    currents = false;
  if (getBoolOption("KeepNod"))
    digital = false;
  const bool allAci = getBoolOption("allaci") || getBoolOption("KeepAllAci") || listed("/allaci");
  const bool internal = getBoolOption("KeepInternal") || listed("/internal");
  const bool topOnly = listed("/top") || getBoolOption("KeepTop");
  const bool subcircuitLevel = listed("/subs") || getBoolOption("KeepAll");
  int depth = -1;
  double depthOption = -1;
  // Rounds to the nearest whole level, so 2.5 becomes 3. A missing or negative option leaves depth
  // at -1 and no limit is set.
  if (getRealOption("KeepSubcktDepth", depthOption) && depthOption >= 0)
    depth = static_cast<int>(std::floor(depthOption + 0.5));

  // The top-level switch wins: with both "/top" and "/subs" the pattern is "*v", not "**v".
  const bool shallow = !subcircuitLevel || topOnly;
  if (voltages)
    keepList_.add(shallow ? "*v" : "**v");
  if (currents)
    keepList_.add(shallow ? "*i" : "**i");
  if (digital)
    keepList_.add(shallow ? "*d" : "**d");
  // The switches have been read by now and must go before the copy below, or they would stand
  // among the resolved patterns. A second run would no longer see them.
  for (const char* word : {"/nov", "/noi", "/allaci", "/internal", "/top", "/subs"})
    keepList_.remove(word);

  for (const std::string& pattern : keepList_.patterns())
    resolvedKeeps_.add(YString(pattern));
  resolvedKeeps_.setBelowTopLevel(!topOnly);
  resolvedKeeps_.setKeepInternal(internal);
  resolvedKeeps_.setKeepAllAci(allAci);
  if (depth >= 0)
    resolvedKeeps_.setDepthLimit(depth);
  resolvedKeeps_.takeLibraryInstances(libraryInstancePaths_);
  resolvedKeeps_.takeMarkedInstances(markedInstancePaths_);
}

void CircuitDescription::selectNeeded(const std::vector<KeepObject*>& candidates) {
  double quota = 1.0;
  // The quota stays 1.0 when the option cannot be read, since getRealOption then leaves it
  // untouched.
  getRealOption("KeepQuotaFactor", quota);
  selectKeptVectors(resolvedKeeps_, quota, candidates);
}

void CircuitDescription::collectUnaliasedKeepNames(std::list<YString>& names) const {
  for (const std::string& pattern : keepList_.patterns())
    if (pattern.find('*') == std::string::npos && !nodeAliases_.contains(pattern))
      names.emplace_back(pattern);
}

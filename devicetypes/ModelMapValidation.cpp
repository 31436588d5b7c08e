// The start-up check of the model map table: level-0 groups, default
// versions and duplicate versions.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "devicetypes/ModelMapRegistration.h"
#include "platform/support/MessageHandler.h"

namespace {

struct GroupKey {
  std::string lowerName;
  std::int32_t level;
  auto operator<=>(const GroupKey&) const = default;
};

std::string lowerCase(const YString& text) {
  std::string lower = text.str();
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

// When the group has not exactly one default version, the entry with the
// highest version number becomes its only default; with no positive version
// number the group's first entry is the default.
void chooseDefaultVersion(std::vector<ModelMapEntry>& entries, const std::vector<std::size_t>& group) {
  const auto defaults = std::count_if(group.begin(), group.end(),
                                      [&](std::size_t i) { return !entries[i].isNotDefaultVersion; });
  if (defaults == 1)
    return;
  double best = 0;
  std::size_t winner = group.front();
  for (std::size_t i : group) {
    const std::string& versions = entries[i].version.str();
    std::size_t start = 0;
    while (start <= versions.size()) {
      std::size_t comma = versions.find(',', start);
      if (comma == std::string::npos)
        comma = versions.size();
      const double number = std::strtod(versions.substr(start, comma - start).c_str(), nullptr);
      if (number > best) {
        best = number;
        winner = i;
      }
      start = comma + 1;
    }
  }
  for (std::size_t i : group)
    entries[i].isNotDefaultVersion = i != winner;
}

void reportDuplicateVersions(const std::vector<ModelMapEntry>& entries, const std::vector<std::size_t>& group) {
  if (group.size() < 2)
    return;
  std::vector<YString> versions;
  for (std::size_t i : group)
    versions.push_back(entries[i].version);
  std::sort(versions.begin(), versions.end(),
            [](const YString& a, const YString& b) { return sp_CompareNoCase(a.view(), b.view()) < 0; });
  const ModelMapEntry& first = entries[group.front()];
  for (std::size_t i = 1; i < versions.size(); ++i)
    if (versions[i].equalsNoCase(versions[i - 1].view()))
      qz_error("Model map table: duplicate versions for model '%s' level %d", first.typeName, first.level);
}

} // namespace

void validateModelMapTable(ModelMapTable& table) {
  std::lock_guard lock(table.mutex);
  // The entries sorted by group (name ignoring case, then level), each group
  // in table order; the groups are checked in that order.
  std::vector<std::pair<GroupKey, std::size_t>> keyed;
  keyed.reserve(table.entries.size());
  for (std::size_t i = 0; i < table.entries.size(); ++i)
    keyed.push_back({{lowerCase(table.entries[i].typeName), table.entries[i].level}, i});
  std::sort(keyed.begin(), keyed.end());
  const auto hasGroup = [&keyed](const GroupKey& key) {
    const auto at = std::lower_bound(keyed.begin(), keyed.end(), key,
                                     [](const auto& entry, const GroupKey& wanted) { return entry.first < wanted; });
    return at != keyed.end() && at->first == key;
  };
  std::vector<std::size_t> group;
  for (std::size_t start = 0; start < keyed.size();) {
    const GroupKey& key = keyed[start].first;
    group.clear();
    std::size_t end = start;
    for (; end < keyed.size() && keyed[end].first == key; ++end)
      group.push_back(keyed[end].second);
    const ModelMapEntry& first = table.entries[group.front()];
    if (key.level != 0 && !hasGroup({key.lowerName, 0}))
      qz_error("Model map table: no level=0 defined for model '%s'", first.typeName);
    chooseDefaultVersion(table.entries, group);
    reportDuplicateVersions(table.entries, group);
    start = end;
  }
  table.noteChange();
}

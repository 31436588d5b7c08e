// The catalogue merge over tables keyed by name, simulator and index.
#include "modellib/CatalogMerge.h"

#include <algorithm>
#include <string>
#include <vector>

#include "modellib/CatalogFile.h"

namespace {

// Merges two catalogues into one sorted list of short lines, with the first taking precedence.
// Lines are parsed into entries and keyed by name, simulator and index, where case does not matter
// in the two texts. One table collects what will be written; a second holds the entries of the
// first catalogue not yet met in the second, and serves only the log. The first catalogue must
// therefore be processed completely before the second.
struct MergeKey {
  YString name;
  YString simulator;
  std::int32_t index;
};
struct MergeKeyHash {
  // Keys that compare equal must hash alike, so this relies on hashValue ignoring case as the
  // comparison does. Leaving out simulator and index only makes entries of one name collide.
  std::size_t operator()(const MergeKey& key) const { return key.name.hashValue(); }
};
struct MergeKeyEqual {
  bool operator()(const MergeKey& a, const MergeKey& b) const {
    return a.index == b.index && a.name.equalsNoCase(b.name.view()) && a.simulator.equalsNoCase(b.simulator.view());
  }
};

class CatalogMergeTable {
public:
  CatalogMergeTable() : table_(5003) {}
  static MergeKey keyOf(const CatalogEntry& e) { return MergeKey{e.name, e.simulator, e.index}; }
  CatalogEntry* find(const CatalogEntry& e) const { return table_.find(keyOf(e)); }
  void insert(const CatalogEntry& e) { table_.add(keyOf(e), e); }
  // Removes every entry with the key; returns how many went.
  int removeAll(const CatalogEntry& e) {
    int removed = 0;
    while (table_.remove(keyOf(e)))
      ++removed;
    return removed;
  }
  template <class F>
  void forEach(F&& visit) const {
    table_.forEach([&](const MergeKey&, const CatalogEntry& entry) { visit(entry); });
  }

private:
  YHashTable<MergeKey, CatalogEntry, MergeKeyHash, MergeKeyEqual> table_;
};

// "d1[s],2;X" becomes "d1,2;X", so a name written with a suffix matches the plain one. An opening
// bracket that is never closed drops the rest of the line.
std::string withoutBracketedText(const std::string& line) {
  std::string out;
  bool inside = false;
  for (char c : line) {
    if (!inside && c == '[')
      inside = true;
    else if (inside && c == ']')
      inside = false;
    else if (!inside)
      out += c;
  }
  return out;
}

} // namespace

void mergeCatalogs(const std::vector<std::string>& first, const std::vector<std::string>& second, FILE* target,
                   FILE* log) {
  CatalogMergeTable all;
  CatalogMergeTable onlyIn1;
  for (const std::string& line : first) {
    const CatalogEntry entry = parseCatalogLine(line, 0);
    if (!all.find(entry)) {
      all.insert(entry);
      onlyIn1.insert(entry);
    } else if (log) {
      std::fprintf(log, "%s,%d duplicated in catalog 1\n", entry.name.c_str(), entry.index);
    }
  }
  for (const std::string& line : second) {
    const CatalogEntry entry = parseCatalogLine(withoutBracketedText(line), 0);
    const CatalogEntry* kept = all.find(entry);
    if (!kept) {
      all.insert(entry);
    } else if (log) {
      // The first match takes the entry out of onlyIn1 and is logged as an override. A later line
      // with the same key finds nothing to remove and is logged as a duplicate. In both cases the
      // entry already in `all` stays.
      if (onlyIn1.removeAll(entry) > 0) {
        std::fprintf(log, "%s,%d definition overridden:\nOld definition:", entry.name.c_str(), entry.index);
        writeShortCatalogEntry(log, entry);
        std::fputs("New definition:", log);
        writeShortCatalogEntry(log, *kept);
      } else {
        std::fprintf(log, "%s,%d duplicated in catalog 2\n", entry.name.c_str(), entry.index);
      }
    }
  }
  if (log)
    onlyIn1.forEach([&](const CatalogEntry& e) { std::fprintf(log, "%s,%d added\n", e.name.c_str(), e.index); });
  std::vector<CatalogEntry> entries;
  all.forEach([&](const CatalogEntry& e) { entries.push_back(e); });
  // The table is walked in hash order, so sorting is what gives the target a defined order.
  std::sort(entries.begin(), entries.end(), mergedOrderLess);
  for (const CatalogEntry& e : entries)
    writeShortCatalogEntry(target, e);
}

// One model of the model library as a catalogue knows it, and the table of
// such entries keyed by name and simulator dialect that the library fills.
#pragma once

#include <cstdint>

#include "platform/support/YHashTable.h"
#include "platform/support/YString.h"

struct CatalogEntry {
  YString name;
  YString type;     // model type as written, "X" for a subcircuit; "*..." has no usable type
  YString column3;
  YString category; // "* Not cataloged *" when the entry has none
  YString column6;
  YString simulator; // empty or "Quorvane" for this simulator's dialect
  YString libraryText;
  YString column9;
  bool excluded = false;
  bool libraryFlag = false;
  bool systemModel = false;
  std::int32_t index = -1;
  std::int32_t libraryNumber = 0;
  std::int32_t extra1 = -1;
  std::int32_t extra2 = 0;
  std::int64_t libraryValue = 0;
  std::int32_t priority = 0;
  YString column5;
  YString nameSuffix;
  YString column7;
};

// Key of CatalogTable: name and simulator, both without regard to case.
struct CatalogKey {
  YString name;
  YString simulator;
};
struct CatalogKeyHash {
  std::size_t operator()(const CatalogKey& key) const { return key.name.hashValue(); }
};
struct CatalogKeyEqual {
  bool operator()(const CatalogKey& a, const CatalogKey& b) const {
    return a.name.equalsNoCase(b.name.view()) && a.simulator.equalsNoCase(b.simulator.view());
  }
};

// Entries keyed by (name, simulator); the most recently added answers.
class CatalogTable {
public:
  explicit CatalogTable(std::size_t buckets) : table_(buckets) {}

  CatalogEntry* find(const YString& name, const YString& simulator) const {
    return table_.find(CatalogKey{name, simulator});
  }
  void insert(const CatalogEntry& entry) { table_.add(CatalogKey{entry.name, entry.simulator}, entry); }
  std::size_t size() const { return table_.size(); }
  template <class F>
  void forEach(F&& visit) const {
    table_.forEach([&](const CatalogKey&, const CatalogEntry& entry) { visit(entry); });
  }

private:
  YHashTable<CatalogKey, CatalogEntry, CatalogKeyHash, CatalogKeyEqual> table_;
};

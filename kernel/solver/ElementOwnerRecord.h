// Which instance created which matrix element, kept per circuit for the
// topology queries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kernel/CktLocalData.h"

class Circuit;

struct ElementOwner {
  std::int32_t row;
  std::int32_t column;
  const char* instanceName; // the instance's own text, not copied
};

// The distinct (row, column, name) records, names compared without regard to
// case. Recording appends: a binding pass touches only the end of the list,
// where a hash index of the exact records would cost a cache miss a record.
// The repeated binding passes and setups append copies; they are merged away
// (sorted by row, column and name, equal records dropped) when a query first
// needs the set, or when the list outgrows twice the records expected or last
// merged, which bounds it. A record costs 16 bytes.
class ElementOwnerSet {
public:
  ElementOwnerSet() = default;
  // Room for `expected` records, taken at the first insert.
  explicit ElementOwnerSet(std::size_t expected) : expected_(expected) {}

  void insert(const ElementOwner& owner);
  std::size_t size() const;
  // The record equal to `owner`, or null.
  const ElementOwner* find(const ElementOwner& owner) const;
  bool contains(const ElementOwner& owner) const { return find(owner) != nullptr; }
  // Calls visit(owner) for each record, by row, column and name.
  template <class F>
  void forEach(F&& visit) const {
    merge();
    for (const ElementOwner& owner : owners_)
      visit(owner);
  }

private:
  // The list length at which an insert merges first, for `merged` distinct records.
  std::size_t mergeBound(std::size_t merged) const;
  void merge() const;

  mutable std::vector<ElementOwner> owners_;
  mutable bool merged_ = true; // sorted, and no two names equal without regard to case
  std::size_t expected_ = 0;
  mutable std::size_t mergeAt_ = mergeBound(0);
};

class CktSetupData : public CktLocalData {
public:
  static constexpr const char* kLocalDataName = "CktSetupData";
  explicit CktSetupData(Circuit* circuit);

  ElementOwnerSet owners;
};

// Records once per (row, column, name); nothing for a null name, with
// "disableTopologyRecord" set, or when either node is missing or ground-like.
void CKTrecordElementOwner(Circuit* circuit, int row, int column, const char* instanceName);

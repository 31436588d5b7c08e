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
// case. Recording goes through an index of the exact records (the same name
// text), so the repeated binding passes and setups add nothing; records whose
// names differ only in case are merged when a query first needs the set, which
// then stays sorted by row, column and name. A record costs about 24 bytes.
class ElementOwnerSet {
public:
  ElementOwnerSet() = default;
  // Room for `expected` records and their index, taken at the first insert.
  explicit ElementOwnerSet(std::size_t expected) : expected_(expected) {}

  void insert(const ElementOwner& owner);
  // Frees the index of exact records, which only recording needs; the next
  // insert builds it again.
  void releaseIndex() const { std::vector<std::int32_t>().swap(slots_); }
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
  // The slot that holds the exact record, or the empty slot where it belongs.
  std::size_t slotOf(const ElementOwner& owner) const;
  void rebuildIndex() const;
  void merge() const;

  mutable std::vector<ElementOwner> owners_;
  mutable std::vector<std::int32_t> slots_; // record index per slot, -1 when empty; size a power of two
  mutable bool merged_ = true;              // sorted, and no two names equal without regard to case
  std::size_t expected_ = 0;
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

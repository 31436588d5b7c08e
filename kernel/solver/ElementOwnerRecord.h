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
// A two-terminal device records (a, a), (b, b), (a, b) and (b, a) in a row
// under one name; those four are kept as one cross record of (a, b), which
// stands for the four, so that a large flat circuit's record costs 16 bytes
// a device rather than 64. The repeated binding passes and setups append
// copies; they are merged away (sorted by row, column and name, equal records
// dropped) when the list outgrows twice the elements expected or last merged,
// which bounds it. A query first expands the cross records and merges.
class ElementOwnerSet {
public:
  ElementOwnerSet() = default;
  // Room for `expected` elements of two-terminal devices, taken at the first insert.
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
  // The elements recorded, each cross record counting four.
  std::size_t elementCount() const { return owners_.size() + 4 * crosses_.size(); }
  // The list length at which an insert merges first, for `merged` distinct elements.
  std::size_t mergeBound(std::size_t merged) const;
  // Replaces the last four records by a cross record when they form one.
  void collapseCross();
  // Drops repeated records and repeated cross records, keeping the crosses.
  void compact();
  // Expands the cross records and drops repeated records: the form queries read.
  void merge() const;

  mutable std::vector<ElementOwner> owners_;
  mutable std::vector<ElementOwner> crosses_; // (a, b): the elements (a, a), (b, b), (a, b), (b, a)
  mutable bool merged_ = true; // no crosses, sorted, and no two names equal without regard to case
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

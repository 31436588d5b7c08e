// Which instance created which matrix element, kept per circuit for the
// topology queries.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/CktLocalData.h"
#include "platform/kelvar/YHashTable.h"

class Circuit;

struct ElementOwner {
  std::int32_t row;
  std::int32_t column;
  const char* instanceName; // the instance's own text, not copied
};

struct ElementOwnerHash {
  std::size_t operator()(const ElementOwner& owner) const;
};
struct ElementOwnerEqual {
  bool operator()(const ElementOwner& a, const ElementOwner& b) const;
};

class CktSetupData : public CktLocalData {
public:
  static constexpr const char* kLocalDataName = "CktSetupData";
  explicit CktSetupData(Circuit*) {}

  YHashTable<ElementOwner, bool, ElementOwnerHash, ElementOwnerEqual> owners{101};
};

// Records once per (row, column, name); nothing for a null name, with
// "disableTopologyRecord" set, or when either node is missing or ground-like.
void CKTrecordElementOwner(Circuit* circuit, int row, int column, const char* instanceName);

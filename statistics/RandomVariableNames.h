// The random variables a circuit's parameter passes have named, each numbered
// once for the circuit's life: a step pass keeps its variables' values by
// number, and a parameter expression keeps the numbers of the variables its
// calls name, so that a step neither builds nor hashes a name again.
#pragma once

#include <cstdint>

#include "kernel/CktLocalData.h"
#include "platform/support/YHashTable.h"
#include "platform/support/YString.h"

class RandomVariableNames : public CktLocalData {
public:
  static constexpr const char* kLocalDataName = "RandomVariableNames";
  explicit RandomVariableNames(Circuit*) {}

  // The variable's number, given on its first request; names compare
  // without regard to case.
  std::int32_t numberOf(const YString& name);
  std::int32_t count() const { return count_; }

private:
  YHashTable<YString, std::int32_t> numbers_{101};
  std::int32_t count_ = 0;
};

RandomVariableNames* CKTgetRandomVariableNames(Circuit* circuit);

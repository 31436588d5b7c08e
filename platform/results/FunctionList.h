// The descriptions of the registered script functions that a front end
// lists: name, argument counts and argument types, with their block form.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/support/MessageBlock.h"
#include "platform/support/YList.h"
#include "platform/support/YString.h"

struct FunctionInfo {
  YString name;
  std::int32_t minArgs = 0;
  std::int32_t maxArgs = 0;
  // The type code of each argument the function takes (maxArgs of them).
  std::vector<std::int32_t> argTypes;

  // Block: string name, int32 minArgs, int32 maxArgs, int32 type count, the types.
  static constexpr int kBaseBytes = 16;
  int getBlockBytes() const;
  void writeBlock(BlockWriter& writer) const;
  bool readBlock(BlockReader& reader);
};

// Replaces the list's entries by the descriptions of every registered function.
void vec_GetFunctions(YList<FunctionInfo>& list);

// Describing the function registry.
#include "platform/results/FunctionList.h"

#include "platform/results/ScriptFunction.h"

int FunctionInfo::getBlockBytes() const {
  // Must agree with what writeBlock writes: a name of 3 characters with 2 argument types takes 16
  // + 3 + 8 = 27 bytes.
  return kBaseBytes + static_cast<int>(name.length() + 4 * argTypes.size());
}

void FunctionInfo::writeBlock(BlockWriter& writer) const {
  writer.writeString(name);
  writer.writeInt32(minArgs);
  writer.writeInt32(maxArgs);
  writer.writeInt32(static_cast<std::int32_t>(argTypes.size()));
  for (std::int32_t type : argTypes)
    writer.writeInt32(type);
}

bool FunctionInfo::readBlock(BlockReader& reader) {
  std::int32_t count = 0;
  // The fields are read in writeBlock's order; a failure part way leaves the earlier ones already
  // replaced.
  if (!reader.readString(name) || !reader.readInt32(minArgs) || !reader.readInt32(maxArgs) ||
      !reader.readCount(count, 4))
    return false;
  argTypes.assign(static_cast<std::size_t>(count), 0);
  for (std::int32_t& type : argTypes)
    if (!reader.readInt32(type))
      return false;
  return true;
}

void vec_GetFunctions(YList<FunctionInfo>& list) {
  list.clear();
  for (const FuncInfo* info : ost_Functions()) {
    FunctionInfo& entry = list.add(FunctionInfo{});
    entry.name = YString(info->name());
    entry.minArgs = info->minArgs();
    entry.maxArgs = info->maxArgs();
    // Stops at kMostFunctionArgs, so `argTypes` can be shorter than maxArgs; the block therefore
    // carries its own type count.
    for (int i = 0; i < info->maxArgs() && i < kMostFunctionArgs; ++i)
      entry.argTypes.push_back(info->type(i));
  }
}

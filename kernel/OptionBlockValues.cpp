// Option values at identifier positions of the block. The position comes from
// a definition that a caller hands in, so it is checked against the block
// before any access.
#include "kernel/OptionBlockValues.h"

#include <cstddef>
#include <cstring>

namespace {

// Width of the value of a definition's kind; 0 for kinds the block does not hold.
std::size_t valueWidth(const IFparamInfo& definition) {
  if (definition.isReal())
    return sizeof(double);
  if (definition.isFlag() || definition.isInteger())
    return sizeof(std::int32_t);
  if (definition.isString())
    return sizeof(const char*);
  return 0;
}

// Whether a value of `width` bytes at the identifier's position lies inside the
// registered options (the classic gmin after them is not reached by identifier).
bool fitsInBlock(int id, std::size_t width) {
  if (id < kOptionBlockIdBase)
    return false;
  std::size_t offset = static_cast<std::size_t>(id - kOptionBlockIdBase);
  return offset + (width ? width : 1) <= offsetof(OptionBlock, gmin) && (width == 0 || offset % width == 0);
}

std::byte* bytesOf(OptionBlock& block, int id) {
  return reinterpret_cast<std::byte*>(&block) + (id - kOptionBlockIdBase);
}

} // namespace

bool storeOptionValue(OptionBlock& block, const IFparamInfo& definition, const IFparamValue& value) {
  std::size_t width = valueWidth(definition);
  if (width == 0 || !fitsInBlock(definition.id, width))
    return false;
  std::byte* target = bytesOf(block, definition.id);
  if (definition.isReal())
    std::memcpy(target, &value.payload.real, width);
  else if (definition.isString())
    std::memcpy(target, &value.payload.text, width);
  else
    std::memcpy(target, &value.payload.integer, width);
  return true;
}

bool readOptionValue(const OptionBlock& block, const IFparamInfo& definition, IFparamValue& value) {
  std::size_t width = valueWidth(definition);
  if (!fitsInBlock(definition.id, width))
    return false;
  const std::byte* source = bytesOf(const_cast<OptionBlock&>(block), definition.id);
  if (definition.isReal())
    std::memcpy(&value.payload.real, source, width);
  else if (definition.isString())
    std::memcpy(&value.payload.text, source, width);
  else if (width != 0)
    std::memcpy(&value.payload.integer, source, width);
  return true;
}

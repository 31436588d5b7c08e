// Packing the items of a result group.
#include "platform/results/NamedItemTable.h"

#include <algorithm>
#include <memory>

namespace {

constexpr std::size_t kBlockChars = std::size_t(1) << 16;

} // namespace

char* NamedItemTable::reserveChars(std::size_t size) {
  if (size > kBlockChars) {
    // A text longer than a block gets a block of its own; the current
    // block keeps its free end for the texts after it.
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
    return blocks_.back().get();
  }
  if (size > blockLeft_) {
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(kBlockChars));
    next_ = blocks_.back().get();
    blockLeft_ = kBlockChars;
  }
  char* at = next_;
  next_ += size;
  blockLeft_ -= size;
  return at;
}

void NamedItemTable::add(const NamedItem& item) {
  const std::size_t size = item.name.size() + item.text.size();
  char* chars = reserveChars(size);
  std::copy(item.name.begin(), item.name.end(), chars);
  std::copy(item.text.begin(), item.text.end(), chars + item.name.size());
  records_.push_back(Record{chars, static_cast<std::uint32_t>(item.name.size()),
                            static_cast<std::uint32_t>(item.text.size()), item.physType, item.kind});
}

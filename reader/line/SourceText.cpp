// Original line texts packed into shared blocks.
#include "reader/line/SourceText.h"

#include <cstring>
#include <limits>
#include <new>

namespace {

constexpr std::size_t kBlockBytes = std::size_t{64} << 10;

// The block being filled by this thread's reads; several run threads read
// netlists at once, each into blocks of its own. The filling holds one use.
struct FillingBlock {
  FillingBlock() = default;
  FillingBlock(const FillingBlock&) = delete;
  FillingBlock& operator=(const FillingBlock&) = delete;
  ~FillingBlock() { SourceText::release(block); }

  SourceText::Block* block = nullptr;
  std::size_t used = 0;
  std::size_t capacity = 0;
};

thread_local FillingBlock filling;

} // namespace

SourceText::Block* SourceText::Block::create(std::size_t capacity) {
  return new (::operator new(sizeof(Block) + capacity)) Block;
}

void SourceText::release(Block* block) {
  if (block && block->uses.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    block->~Block();
    ::operator delete(block);
  }
}

SourceText::SourceText(std::string_view text) {
  if (text.empty())
    return;
  if (text.size() >= std::numeric_limits<std::uint32_t>::max())
    text = text.substr(0, std::numeric_limits<std::uint32_t>::max() - 1);
  const std::size_t need = text.size() + 1;
  Block* target = nullptr;
  std::size_t at = 0;
  if (need > kBlockBytes / 4) {
    // A long text gets a block of its own and leaves the filling block as it is.
    target = Block::create(need);
  } else {
    if (filling.capacity - filling.used < need) {
      Block* fresh = Block::create(kBlockBytes);
      release(filling.block);
      filling.block = fresh;
      filling.used = 0;
      filling.capacity = kBlockBytes;
    }
    target = filling.block;
    retain(target);
    at = filling.used;
    filling.used += need;
  }
  std::memcpy(target->characters() + at, text.data(), text.size());
  target->characters()[at + text.size()] = '\0';
  block_ = target;
  offset_ = static_cast<std::uint32_t>(at);
  length_ = static_cast<std::uint32_t>(text.size());
}

// Original line texts packed into shared blocks.
#include "reader/line/SourceText.h"

#include <cstring>
#include <limits>

namespace {

constexpr std::size_t kBlockBytes = std::size_t{64} << 10;

// The block being filled by this thread's reads; several run threads read
// netlists at once, each into blocks of its own.
struct FillingBlock {
  std::shared_ptr<char[]> block;
  std::size_t used = 0;
  std::size_t capacity = 0;
};

thread_local FillingBlock filling;

} // namespace

SourceText::SourceText(std::string_view text) {
  if (text.empty())
    return;
  if (text.size() >= std::numeric_limits<std::uint32_t>::max())
    text = text.substr(0, std::numeric_limits<std::uint32_t>::max() - 1);
  const std::size_t need = text.size() + 1;
  std::shared_ptr<char[]> target;
  std::size_t at = 0;
  if (need > kBlockBytes / 4) {
    // A long text gets a block of its own and leaves the filling block as it is.
    target = std::make_shared_for_overwrite<char[]>(need);
  } else {
    if (filling.capacity - filling.used < need) {
      filling.block = std::make_shared_for_overwrite<char[]>(kBlockBytes);
      filling.used = 0;
      filling.capacity = kBlockBytes;
    }
    target = filling.block;
    at = filling.used;
    filling.used += need;
  }
  std::memcpy(target.get() + at, text.data(), text.size());
  target[at + text.size()] = '\0';
  block_ = std::move(target);
  offset_ = static_cast<std::uint32_t>(at);
  length_ = static_cast<std::uint32_t>(text.size());
}

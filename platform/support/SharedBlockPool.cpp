// Shared-memory block pools.
#include "platform/support/SharedBlockPool.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

struct SharedBlockPool::Header {
  uint64_t blockBytes;
  uint64_t blockCount;
  // blockCount states follow, then the blocks from dataOffset on.
};

namespace {

constexpr std::size_t kAlign = 64;

std::size_t statesBytes(std::size_t count) { return (count * sizeof(uint32_t) + kAlign - 1) / kAlign * kAlign; }
std::size_t dataOffset(std::size_t count) { return kAlign + statesBytes(count); }

} // namespace

SharedBlockPool::SharedBlockPool(std::size_t blocks, std::size_t blockBytes) : owner_(true) {
  static std::atomic<int> counter{0};
  if (blocks == 0 || blockBytes == 0)
    return;
  const std::string name = "/sim-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
  const int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  if (fd < 0)
    return;
  const std::size_t bytes = dataOffset(blocks) + blocks * blockBytes;
  void* map = MAP_FAILED;
  // The memory is taken at once: a pool that does not fit fails here, not
  // with a fault at the first write to a page that cannot be had.
  if (ftruncate(fd, static_cast<off_t>(bytes)) == 0 && posix_fallocate(fd, 0, static_cast<off_t>(bytes)) == 0)
    map = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  if (map == MAP_FAILED) {
    shm_unlink(name.c_str());
    return;
  }
  name_ = YString(name);
  mappedBytes_ = bytes;
  header_ = static_cast<Header*>(map);
  header_->blockBytes = blockBytes;
  header_->blockCount = blocks;
}

SharedBlockPool::SharedBlockPool(const YString& name) : name_(name) {
  const int fd = shm_open(name.c_str(), O_RDWR, 0);
  if (fd < 0)
    return;
  struct stat info {};
  void* map = MAP_FAILED;
  if (fstat(fd, &info) == 0 && static_cast<std::size_t>(info.st_size) >= kAlign)
    map = mmap(nullptr, static_cast<std::size_t>(info.st_size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  if (map == MAP_FAILED)
    return;
  auto* header = static_cast<Header*>(map);
  // A pool whose header promises more than the object holds is not used.
  const std::size_t size = static_cast<std::size_t>(info.st_size);
  if (header->blockCount == 0 || header->blockBytes == 0 || header->blockCount > size ||
      header->blockBytes > size || dataOffset(header->blockCount) + header->blockCount * header->blockBytes > size) {
    munmap(map, size);
    return;
  }
  header_ = header;
  mappedBytes_ = size;
}

SharedBlockPool::~SharedBlockPool() {
  if (header_)
    munmap(header_, mappedBytes_);
  if (owner_ && !name_.isEmpty())
    shm_unlink(name_.c_str());
}

std::size_t SharedBlockPool::blockBytes() const { return header_ ? header_->blockBytes : 0; }
std::size_t SharedBlockPool::blockCount() const { return header_ ? header_->blockCount : 0; }

std::atomic<uint32_t>& SharedBlockPool::stateOf(long block) const {
  auto* states = reinterpret_cast<std::atomic<uint32_t>*>(reinterpret_cast<unsigned char*>(header_) + kAlign);
  return states[block];
}

long SharedBlockPool::alloc() {
  const long count = static_cast<long>(blockCount());
  for (long i = 0; i < count; ++i) {
    const long block = (nextSearch_ + i) % count;
    // A plain read first: most blocks passed over are taken, and a failed
    // exchange costs a locked write of the line.
    uint32_t expected = kFree;
    if (stateOf(block).load(std::memory_order_relaxed) == kFree &&
        stateOf(block).compare_exchange_strong(expected, kWriting)) {
      nextSearch_ = (block + 1) % count;
      return block;
    }
  }
  return -1;
}

unsigned char* SharedBlockPool::data(long block) {
  if (!header_ || block < 0 || block >= static_cast<long>(blockCount()))
    return nullptr;
  return reinterpret_cast<unsigned char*>(header_) + dataOffset(blockCount()) +
         static_cast<std::size_t>(block) * blockBytes();
}

void SharedBlockPool::markFilled(long block) {
  if (data(block))
    stateOf(block).store(kFilled);
}

void SharedBlockPool::release(long block) {
  if (data(block))
    stateOf(block).store(kFree);
}

SharedBlockPool::BlockState SharedBlockPool::state(long block) const {
  if (!header_ || block < 0 || block >= static_cast<long>(blockCount()))
    return kFree;
  return static_cast<BlockState>(stateOf(block).load());
}

// Shared-memory block pools.
#include "platform/support/SharedBlockPool.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/support/EndingSignals.h"
#include "platform/support/LifeLock.h"

struct SharedBlockPool::Header {
  uint64_t blockBytes;
  uint64_t blockCount;
  // blockCount states follow, then the blocks from dataOffset on.
};

namespace {

constexpr std::size_t kAlign = 64;
constexpr const char* kNamePrefix = "sim-";
constexpr const char* kSharedMemoryFolder = "/dev/shm";
// A taken name is followed by names with a random part, tried this often.
constexpr int kNameAttempts = 8;

std::size_t statesBytes(std::size_t count) { return (count * sizeof(uint32_t) + kAlign - 1) / kAlign * kAlign; }
std::size_t dataOffset(std::size_t count) { return kAlign + statesBytes(count); }

// The names of this process's pools, for a signal handler to remove: fixed
// storage and lock-free states only, as a handler may touch nothing else.
constexpr int kRemovableSlots = 64;
constexpr std::size_t kRemovableNameBytes = 64;
struct RemovableName {
  std::atomic<int> state{0}; // 0 free, 1 being filled, 2 holds a pool's name
  char name[kRemovableNameBytes];
};
RemovableName removableNames[kRemovableSlots];
static_assert(std::atomic<int>::is_always_lock_free);

void removePools() {
  for (RemovableName& entry : removableNames)
    if (entry.state.load() == 2)
      shm_unlink(entry.name); // an unlink of a name in the shared-memory folder
}

// The entry that now holds the name, or -1 when none is free.
int enterRemovable(const std::string& name) {
  if (name.size() >= kRemovableNameBytes)
    return -1;
  for (int i = 0; i < kRemovableSlots; ++i) {
    int expected = 0;
    if (removableNames[i].state.compare_exchange_strong(expected, 1)) {
      std::memcpy(removableNames[i].name, name.c_str(), name.size() + 1);
      removableNames[i].state.store(2);
      return i;
    }
  }
  return -1;
}

// Locks a new pool for its maker's life and tells whether the name still
// names it: a clean-up may have taken it for an orphan before it was locked.
bool lockedUnderName(int fd, const std::string& name) {
  struct stat made {}, named {};
  if (!sp_TakeLifeLock(fd) || fstat(fd, &made) != 0)
    return false;
  const int again = shm_open(name.c_str(), O_RDONLY, 0);
  if (again < 0)
    return false;
  const bool same = fstat(again, &named) == 0 && named.st_dev == made.st_dev && named.st_ino == made.st_ino;
  close(again);
  return same;
}

std::string randomPart() {
  uint64_t value = 0;
  if (getrandom(&value, sizeof value, 0) != static_cast<ssize_t>(sizeof value))
    value ^= static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

} // namespace

SharedBlockPool::SharedBlockPool(std::size_t blocks, std::size_t blockBytes) : owner_(true) {
  static std::atomic<int> counter{0};
  if (blocks == 0 || blockBytes == 0) {
    error_ = YString("a pool without blocks");
    return;
  }
  const std::string base = std::string("/") + kNamePrefix + std::to_string(getpid()) + "-" + std::to_string(++counter);
  std::string name = base;
  int fd = -1;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd >= 0 && lockedUnderName(fd, name))
      break;
    if (fd >= 0) {
      // A clean-up took the new pool for an orphan: the name goes with it.
      close(fd);
      fd = -1;
      errno = EEXIST;
    }
    if (errno != EEXIST)
      break;
    // The name is taken (left behind or planted): one that cannot be guessed.
    name = base + "-" + randomPart();
  }
  if (fd < 0) {
    error_ = YString("cannot create the shared memory '" + name + "': " + std::strerror(errno));
    return;
  }
  const std::size_t bytes = dataOffset(blocks) + blocks * blockBytes;
  void* map = MAP_FAILED;
  // The memory is taken at once: a pool that does not fit fails here, not
  // with a fault at the first write to a page that cannot be had.
  int failure = ftruncate(fd, static_cast<off_t>(bytes)) == 0 ? 0 : errno;
  if (failure == 0)
    failure = posix_fallocate(fd, 0, static_cast<off_t>(bytes));
  if (failure == 0) {
    map = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    failure = map == MAP_FAILED ? errno : 0;
  }
  if (map == MAP_FAILED) {
    close(fd);
    shm_unlink(name.c_str());
    error_ = YString("cannot reserve " + std::to_string(bytes) + " bytes of shared memory for '" + name +
                     "': " + std::strerror(failure));
    return;
  }
  name_ = YString(name);
  lockHolder_ = fd;
  sp_CleanUpOnEndingSignals(removePools);
  slot_ = enterRemovable(name);
  mappedBytes_ = bytes;
  header_ = static_cast<Header*>(map);
  header_->blockBytes = blockBytes;
  header_->blockCount = blocks;
}

void SharedBlockPool::removeOrphanedPools() {
  DIR* folder = opendir(kSharedMemoryFolder);
  if (!folder)
    return;
  const std::size_t prefixBytes = std::strlen(kNamePrefix);
  while (const dirent* entry = readdir(folder)) {
    const char* name = entry->d_name;
    if (std::strncmp(name, kNamePrefix, prefixBytes) != 0)
      continue;
    char* end = nullptr;
    errno = 0;
    const unsigned long pid = std::strtoul(name + prefixBytes, &end, 10);
    if (end == name + prefixBytes || *end != '-' || errno != 0 || pid == 0 || pid > INT_MAX)
      continue;
    struct stat info {};
    if (fstatat(dirfd(folder), name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode) ||
        info.st_uid != getuid())
      continue;
    // Only a process that is gone for certain leaves its pools to others:
    // none of this PID namespace has its id and none holds the pool's lock.
    if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
      continue;
    std::string path(1, '/');
    path += name;
    const int pool = shm_open(path.c_str(), O_RDWR, 0);
    if (pool < 0)
      continue;
    // Removed while locked, so that its maker, should it still be making
    // it, sees the name go.
    if (sp_TakeLifeLock(pool))
      shm_unlink(path.c_str());
    close(pool);
  }
  closedir(folder);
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
  if (slot_ >= 0)
    removableNames[slot_].state.store(0);
  if (owner_ && !name_.isEmpty())
    shm_unlink(name_.c_str());
  if (lockHolder_ >= 0)
    close(lockHolder_);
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

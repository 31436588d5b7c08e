// A pool of equal blocks in POSIX shared memory, through which one process
// hands blocks of result values to another: the writer takes a free block,
// fills it and passes its number on; the reader copies it out and frees it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/support/YString.h"

class SharedBlockPool {
public:
  enum BlockState : uint32_t { kFree = 0, kWriting = 1, kFilled = 2 };

  // Makes a new pool of `blocks` blocks of `blockBytes` bytes under a name of
  // this process ("/sim-<pid>-<count>", or with a random part added when
  // that name is taken); valid() tells whether it could, error() why not.
  // While it lives, a TERM, INT or HUP that would end the process removes
  // it, and the maker holds a lock on it that tells others, in any PID
  // namespace, that it is in use.
  SharedBlockPool(std::size_t blocks, std::size_t blockBytes);
  // Opens the pool another process made under the name.
  explicit SharedBlockPool(const YString& name);
  // The maker's pool is removed with it; an opener only lets go of its view.
  ~SharedBlockPool();
  SharedBlockPool(const SharedBlockPool&) = delete;
  SharedBlockPool& operator=(const SharedBlockPool&) = delete;

  bool valid() const { return header_ != nullptr; }
  // Why a new pool could not be made; empty for a valid one.
  const YString& error() const { return error_; }
  const YString& name() const { return name_; }
  std::size_t blockBytes() const;
  std::size_t blockCount() const;

  // A free block marked as being written, or -1 when none is free.
  long alloc();
  unsigned char* data(long block);
  // The writer is done with the block: the reader may take it.
  void markFilled(long block);
  // The reader has copied the block out: it may be written again.
  void release(long block);
  BlockState state(long block) const;

  // Removes the pools of this user whose making process no longer exists
  // and whose lock no one holds.
  static void removeOrphanedPools();

private:
  struct Header;
  std::atomic<uint32_t>& stateOf(long block) const;

  YString name_;
  YString error_;
  int slot_ = -1; // the entry of the pools a signal removes
  int lockHolder_ = -1; // the maker's descriptor of the pool, locked
  Header* header_ = nullptr;
  std::size_t mappedBytes_ = 0;
  bool owner_ = false;
  long nextSearch_ = 0;
};

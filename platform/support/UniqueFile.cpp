// Exclusively created files under unique names.
#include "platform/support/UniqueFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <random>

namespace {

// Makes a new file by drawing random names until one is free: O_EXCL refuses a name that exists,
// and only that refusal leads to another draw, while other failures return at once.
constexpr int kAttempts = 100;

} // namespace

std::string sp_UniqueNamePart() {
  static std::atomic<unsigned long> counter{0};
  static const unsigned long seed = std::random_device{}();
  // The counter varies the seed from call to call, and the process id sets a forked child, which
  // inherits both statics, apart from its parent.
  std::mt19937_64 generator(seed ^ (static_cast<unsigned long>(getpid()) << 20) ^ counter.fetch_add(1));
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string part(6, 'a');
  for (char& c : part)
    c = kLetters[generator() % (sizeof kLetters - 1)];
  return part;
}

int sp_CreateUniqueFile(const std::string& stem, const std::string& suffix, std::string& path, mode_t mode) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const std::string name = stem + sp_UniqueNamePart() + suffix;
    const int descriptor = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (descriptor >= 0) {
      path = name;
      return descriptor;
    }
    if (errno != EEXIST)
      return -1;
  }
  return -1;
}

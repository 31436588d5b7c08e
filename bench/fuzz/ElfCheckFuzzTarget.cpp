// Fuzz target of the check that a shared library's file is whole: any bytes,
// as a file, are judged without a read outside what was read from the file,
// and a file that is not ELF is always left to the loader.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/support/ElfFileCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int fd = memfd_create("elfcheck", MFD_CLOEXEC);
  if (fd < 0)
    return 0;
  if (size > 0 && write(fd, data, size) != static_cast<ssize_t>(size)) {
    close(fd);
    return 0;
  }
  const bool whole = elfFileIsWhole(("/proc/self/fd/" + std::to_string(fd)).c_str());
  close(fd);
  if (!whole && (size < 4 || std::memcmp(data, "\177ELF", 4) != 0))
    std::abort();
  return 0;
}

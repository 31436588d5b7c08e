// The check that an ELF file is not cut short.
#include "platform/support/ElfFileCheck.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace {

// Reads exactly `bytes` at `offset`; false on a short read.
bool readAt(int fd, void* into, std::size_t bytes, off_t offset) {
  auto* at = static_cast<unsigned char*>(into);
  // pread may return fewer bytes than asked, so the loop continues where it stopped; end of file
  // (0) and errors (-1) both give false.
  while (bytes > 0) {
    const ssize_t got = pread(fd, at, bytes, offset);
    if (got <= 0)
      return false;
    at += got;
    bytes -= static_cast<std::size_t>(got);
    offset += got;
  }
  return true;
}

bool isWhole(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    return true;
  const auto size = static_cast<unsigned long long>(info.st_size);
  unsigned char ident[EI_NIDENT];
  // Whatever is not recognised here as an ELF file of this process's class passes; beyond this
  // point a failed read counts as cut short.
  if (size < EI_NIDENT || !readAt(fd, ident, EI_NIDENT, 0) || std::memcmp(ident, ELFMAG, SELFMAG) != 0 ||
      ident[EI_CLASS] != (sizeof(ElfW(Addr)) == 8 ? ELFCLASS64 : ELFCLASS32))
    return true;
  ElfW(Ehdr) header;
  if (size < sizeof header || !readAt(fd, &header, sizeof header, 0))
    return false;
  if (header.e_phentsize != sizeof(ElfW(Phdr)))
    return true;
  // With e_phoff 64 and 9 entries of 56 bytes the table ends at 568, so a 500-byte file fails
  // before the table is allocated or read.
  const unsigned long long tableEnd =
      static_cast<unsigned long long>(header.e_phoff) + static_cast<unsigned long long>(header.e_phnum) * sizeof(ElfW(Phdr));
  if (tableEnd > size)
    return false;
  std::vector<ElfW(Phdr)> segments(header.e_phnum);
  if (!segments.empty() &&
      !readAt(fd, segments.data(), segments.size() * sizeof(ElfW(Phdr)), static_cast<off_t>(header.e_phoff)))
    return false;
  for (const ElfW(Phdr)& segment : segments) {
    // Comparing with the size left avoids a sum that could wrap: for size 1000, offset 900 and 200
    // bytes, 200 exceeds 100. p_memsz is ignored because memory beyond p_filesz is zero-filled,
    // not read from the file.
    const unsigned long long offset = segment.p_offset, bytes = segment.p_filesz;
    if (segment.p_type == PT_LOAD && (offset > size || bytes > size - offset))
      return false;
  }
  return true;
}

} // namespace

bool elfFileIsWhole(const char* path) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return true;
  const bool whole = isWhole(fd);
  close(fd);
  return whole;
}

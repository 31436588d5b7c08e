// Reading and writing the packed little-endian blocks of channel messages.
// The reader is bounded: a field that runs past the end of the block fails,
// and every later read fails too, so a truncated or lying block is never
// read beyond its bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/support/YString.h"

class BlockReader {
public:
  BlockReader(const unsigned char* data, std::size_t bytes) : at_(data), end_(data + bytes) {}

  bool readInt32(int32_t& value);
  bool readInt64(int64_t& value);
  bool readDouble(double& value);
  bool readByte(unsigned char& value);
  // A string block: a 32-bit length and that many bytes.
  bool readString(YString& text);
  // A list count that cannot exceed what the rest of the block could hold,
  // with each entry at least entryBytes long.
  bool readCount(int32_t& count, std::size_t entryBytes);

  bool failed() const { return failed_; }
  std::size_t remaining() const { return failed_ ? 0 : static_cast<std::size_t>(end_ - at_); }

private:
  bool take(void* into, std::size_t bytes);

  const unsigned char* at_;
  const unsigned char* end_;
  bool failed_ = false;
};

class BlockWriter {
public:
  void writeInt32(int32_t value);
  void writeInt64(int64_t value);
  void writeDouble(double value);
  void writeByte(unsigned char value);
  void writeString(const YString& text);

  static std::size_t stringBytes(const YString& text) { return 4 + text.length(); }
  const std::vector<unsigned char>& bytes() const { return bytes_; }

private:
  std::vector<unsigned char> bytes_;
};

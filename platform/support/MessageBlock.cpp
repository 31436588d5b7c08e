// Bounded little-endian block fields.
#include "platform/support/MessageBlock.h"

#include <cstring>
#include <string>

// Decodes and encodes little-endian message fields. Field reads go through take, which advances
// only when enough bytes remain and otherwise sets failed_; nothing clears that flag, so a caller
// can read several fields and test failed() once. BlockWriter appends the same layouts to a
// growing vector.
bool BlockReader::take(void* into, std::size_t bytes) {
  if (failed_ || static_cast<std::size_t>(end_ - at_) < bytes) {
    failed_ = true;
    return false;
  }
  // An empty block may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (bytes)
    std::memcpy(into, at_, bytes);
  at_ += bytes;
  return true;
}

bool BlockReader::readInt32(int32_t& value) {
  unsigned char raw[4];
  if (!take(raw, 4))
    return false;
  // The top byte is made unsigned before the shift, since 0x80 or more shifted by 24 does not fit
  // an int.
  value = static_cast<int32_t>(raw[0] | raw[1] << 8 | raw[2] << 16 | static_cast<uint32_t>(raw[3]) << 24);
  return true;
}

bool BlockReader::readInt64(int64_t& value) {
  unsigned char raw[8];
  if (!take(raw, 8))
    return false;
  uint64_t bits = 0;
  // Starts at the last, most significant byte, so the host's byte order does not matter: 02 01
  // followed by zeros gives 258.
  for (int i = 7; i >= 0; --i)
    bits = bits << 8 | raw[i];
  value = static_cast<int64_t>(bits);
  return true;
}

bool BlockReader::readDouble(double& value) {
  unsigned char raw[8];
  if (!take(raw, 8))
    return false;
  uint64_t bits = 0;
  for (int i = 7; i >= 0; --i)
    bits = bits << 8 | raw[i];
  std::memcpy(&value, &bits, 8);
  return true;
}

bool BlockReader::readByte(unsigned char& value) { return take(&value, 1); }

bool BlockReader::readString(YString& text) {
  int32_t length = 0;
  if (!readInt32(length))
    return false;
  // Checked before the string is allocated, so a huge length in a short block costs no memory.
  if (length < 0 || static_cast<std::size_t>(length) > remaining()) {
    failed_ = true;
    return false;
  }
  std::string characters(static_cast<std::size_t>(length), '\0');
  take(characters.data(), characters.size());
  text = YString(std::move(characters));
  return true;
}

bool BlockReader::readCount(int32_t& count, std::size_t entryBytes) {
  if (!readInt32(count))
    return false;
  // Dividing avoids an overflowing product: with 20 bytes left and 8 per entry, 2 passes and 3
  // fails. An entryBytes of 0 leaves only the sign test.
  if (count < 0 || (entryBytes && static_cast<std::size_t>(count) > remaining() / entryBytes)) {
    failed_ = true;
    return false;
  }
  return true;
}

void BlockWriter::writeInt32(int32_t value) {
  const auto bits = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i)
    bytes_.push_back(static_cast<unsigned char>(bits >> (8 * i)));
}

void BlockWriter::writeInt64(int64_t value) {
  const auto bits = static_cast<uint64_t>(value);
  for (int i = 0; i < 8; ++i)
    bytes_.push_back(static_cast<unsigned char>(bits >> (8 * i)));
}

void BlockWriter::writeDouble(double value) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, 8);
  for (int i = 0; i < 8; ++i)
    bytes_.push_back(static_cast<unsigned char>(bits >> (8 * i)));
}

void BlockWriter::writeByte(unsigned char value) { bytes_.push_back(value); }

void BlockWriter::writeString(const YString& text) {
  writeInt32(static_cast<int32_t>(text.length()));
  // No terminator is written: "abc" takes 4 + 3 = 7 bytes.
  bytes_.insert(bytes_.end(), text.c_str(), text.c_str() + text.length());
}

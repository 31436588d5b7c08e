// RIFF/WAVE reader.
#include "platform/support/WavFile.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Walks the chunks of a RIFF file to fill a WavHeader, judges that header, and turns the sample
// bytes into full-scale frames. Wav_LoadHeader comes first, since it records the dataOffset and
// dataSize that Wav_LoadSamples depends on. Wav_LoadSamples runs Wav_CheckHeader itself and seeks
// to the data, so the file position between the calls does not matter.
bool readBytes(std::FILE* file, void* out, std::size_t n) { return std::fread(out, 1, n, file) == n; }

// Builds the value from single bytes, lowest first, so the result does not depend on the machine's
// byte order.
std::uint32_t le32(const unsigned char* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
std::uint16_t le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// One sample of `bytes` bytes (8-bit samples are unsigned) scaled so that
// the largest positive value of its width is 2147483647.
std::int32_t toFullScale(const unsigned char* p, int bytes) {
  std::int64_t raw = 0;
  if (bytes == 1) {
    raw = static_cast<std::int64_t>(p[0]) - 128;
  } else {
    std::uint32_t u = 0;
    for (int k = 0; k < bytes; ++k)
      u |= std::uint32_t(p[k]) << (8 * k);
    const int bits = 8 * bytes;
    // Flipping the sign bit and then subtracting its weight extends the sign: 24-bit 0xFFFFFF
    // becomes 0x7FFFFF - 0x800000 = -1.
    raw = bits == 32 ? static_cast<std::int32_t>(u) : (static_cast<std::int64_t>(u) ^ (1LL << (bits - 1))) - (1LL << (bits - 1));
  }
  const double largest = std::ldexp(1.0, 8 * bytes - 1) - 1;
  const double scaled = std::round(static_cast<double>(raw) / largest * 2147483647.0);
  // The lowest sample lies one step beyond the mirrored maximum: 16-bit -32768 scales to about
  // -2147549185, which does not fit 32 bits and is clamped before the cast.
  if (scaled <= std::numeric_limits<std::int32_t>::min())
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(scaled);
}

} // namespace

bool Wav_LoadHeader(std::FILE* file, WavHeader* header) {
  *header = WavHeader();
  unsigned char riff[12];
  if (!readBytes(file, riff, 12) || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0)
    return false;
  bool haveFormat = false;
  for (;;) {
    unsigned char chunk[8];
    if (!readBytes(file, chunk, 8))
      return false;
    const std::uint32_t size = le32(chunk + 4);
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      header->formatSize = size;
      if (size < 16)
        return true; // Wav_CheckHeader names the subchunk size
      unsigned char fmt[16];
      if (!readBytes(file, fmt, 16))
        return false;
      header->format = le16(fmt);
      header->channels = le16(fmt + 2);
      header->sampleRate = le32(fmt + 4);
      header->byteRate = le32(fmt + 8);
      header->blockAlign = le16(fmt + 12);
      header->bitsPerSample = le16(fmt + 14);
      haveFormat = true;
      // Skips the format bytes beyond the 16 read, plus the pad byte after an odd size: 18 skips
      // 2, 19 skips 4.
      const long rest = static_cast<long>(size - 16 + (size & 1));
      if (rest && std::fseek(file, rest, SEEK_CUR) != 0)
        return false;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      header->dataSize = size;
      header->dataOffset = std::ftell(file);
      // The search ends at the first data chunk, so one that precedes the format chunk makes the
      // load fail.
      return haveFormat;
    } else if (std::fseek(file, static_cast<long>(size + (size & 1)), SEEK_CUR) != 0) {
      return false;
    }
  }
}

int Wav_CheckHeader(const WavHeader& header) {
  if (header.formatSize < 16)
    return WAV_UnexpectedSubchunkSize;
  if (header.format != 1)
    return WAV_UnsupportedFormat;
  if (header.bitsPerSample != 8 && header.bitsPerSample != 16 && header.bitsPerSample != 24 &&
      header.bitsPerSample != 32)
    return WAV_UnsupportedBitsPerSample;
  if (header.channels != 1 && header.channels != 2)
    return WAV_UnsupportedChannelCount;
  // 16-bit stereo needs 2 * 16 / 8 = 4. With the width and channel tests above, this also keeps
  // blockAlign from 1 to 8, so Wav_LoadSamples can divide by it.
  if (header.blockAlign != header.channels * header.bitsPerSample / 8)
    return WAV_UnexpectedBlockAlign;
  if (header.sampleRate == 0)
    return WAV_SampleRateZero;
  return WAV_OK;
}

bool Wav_LoadSamples(std::FILE* file, const WavHeader& header, YVector<WavSample>& samples, int) {
  samples.clear();
  if (Wav_CheckHeader(header) != WAV_OK || std::fseek(file, header.dataOffset, SEEK_SET) != 0)
    return false;
  const int bytes = header.bitsPerSample / 8;
  // Bytes that do not fill a whole frame are left out: 10 bytes at blockAlign 4 give 2 frames.
  const std::size_t frames = header.dataSize / header.blockAlign;
  std::vector<unsigned char> buffer(header.blockAlign);
  // No reserve from the header's size: a damaged header may claim far more
  // data than the file holds, and the read stops at the end of the file.
  for (std::size_t k = 0; k < frames; ++k) {
    // On an early end the frames already converted stay in `samples`, although the answer is
    // false.
    if (!readBytes(file, buffer.data(), buffer.size()))
      return false;
    WavSample s;
    s.first = toFullScale(buffer.data(), bytes);
    s.second = header.channels == 2 ? toFullScale(buffer.data() + bytes, bytes) : s.first;
    samples.push_back(s);
  }
  return true;
}

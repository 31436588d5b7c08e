// Reading RIFF/WAVE audio files: the header with its format checks and the
// samples, converted to two channels of signed 32-bit values at full scale
// 2147483647. PCM files of 8, 16, 24 and 32 bits with one or two channels
// are accepted.
#pragma once

#include <cstdint>
#include <cstdio>

#include "platform/support/YVector.h"

struct WavHeader {
  std::uint16_t format = 0; // 1 PCM
  std::uint16_t channels = 0;
  std::uint32_t sampleRate = 0;
  std::uint32_t byteRate = 0;
  std::uint16_t blockAlign = 0;
  std::uint16_t bitsPerSample = 0;
  std::uint32_t formatSize = 0; // size of the "fmt " subchunk
  std::uint32_t dataSize = 0;   // bytes of sample data
  long dataOffset = 0;          // file position of the first sample
};

// One sample frame: the first channel, then the second (a copy of the first
// in a mono file).
struct WavSample {
  std::int32_t first = 0;
  std::int32_t second = 0;
};

enum WAV_Error {
  WAV_OK = 0,
  WAV_UnsupportedFormat = 1,
  WAV_UnsupportedBitsPerSample = 2,
  WAV_UnexpectedBlockAlign = 3,
  WAV_UnsupportedChannelCount = 4,
  WAV_SampleRateZero = 5,
  WAV_UnexpectedSubchunkSize = 6,
  WAV_BadHeader = 7,
  WAV_Exception = 9,
};

// Reads the RIFF header and the "fmt " subchunk and finds the "data"
// subchunk; false when the file is no RIFF/WAVE file or ends early.
bool Wav_LoadHeader(std::FILE* file, WavHeader* header);
// 0 when the header describes samples that Wav_LoadSamples reads.
int Wav_CheckHeader(const WavHeader& header);
// Reads every sample frame of the data subchunk into `samples` (replacing
// its contents); false when the data cannot be read. `flags` is reserved.
bool Wav_LoadSamples(std::FILE* file, const WavHeader& header, YVector<WavSample>& samples, int flags);

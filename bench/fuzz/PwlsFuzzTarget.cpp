// Fuzz target of the readers of a source's waveform files and texts. The
// first byte chooses, by its value modulo 3: 0, the rest is PWLS text, parsed
// and played back for a bounded number of points with values asked between
// them, marks and restores; 1, the bytes of a wave file; 2, a file of value
// pairs.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "devices/pwls/PwlsEvaluator.h"
#include "devices/pwls/PwlsWaveform.h"
#include "platform/support/ValuePairs.h"
#include "platform/support/WavFile.h"

namespace {

void playPwls(const std::string& text) {
  PwlsWaveform waveform(YString(text), &pwlsDummyEvaluator(), pwlUserSpecPrototypes());
  YString error;
  if (waveform.parse(error) != 0)
    return;
  waveform.reset();
  double last = 0.0;
  for (int k = 0; k < 1000; ++k) {
    double t = 0, v = 0;
    waveform.advance(&t, &v);
    if (t >= 1e100 * waveform.timeScale())
      break;
    waveform.valueAt(0.5 * (last + t), &v);
    if (k == 10)
      waveform.mark();
    if (k == 20)
      waveform.restore();
    last = t;
  }
  waveform.reset();
  waveform.minimumInterval(last);
}

// The bytes as a file open for reading; null for no bytes.
std::FILE* memoryFile(const std::uint8_t* data, std::size_t size) {
  return size ? fmemopen(const_cast<std::uint8_t*>(data), size, "rb") : nullptr;
}

void readWave(const std::uint8_t* data, std::size_t size) {
  std::FILE* file = memoryFile(data, size);
  if (!file)
    return;
  WavHeader header;
  if (Wav_LoadHeader(file, &header) && Wav_CheckHeader(header) == WAV_OK) {
    YVector<WavSample> samples;
    Wav_LoadSamples(file, header, samples, 0);
  }
  std::fclose(file);
}

void readValuePairs(const std::uint8_t* data, std::size_t size) {
  std::FILE* file = memoryFile(data, size);
  if (!file)
    return;
  std::vector<double> values;
  sp_ReadValuePairs(file, &values);
  std::fclose(file);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0)
    return 0;
  switch (data[0] % 3) {
  case 0:
    playPwls(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    break;
  case 1:
    readWave(data + 1, size - 1);
    break;
  default:
    readValuePairs(data + 1, size - 1);
    break;
  }
  return 0;
}

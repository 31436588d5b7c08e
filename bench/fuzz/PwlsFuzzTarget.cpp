// Fuzz target of the PWLS reader and playback and of the wave-file reader.
// The first byte chooses: even, the rest is PWLS text, parsed and played
// back for a bounded number of points with values asked between them, marks
// and restores; odd, the rest is the bytes of a wave file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "devices/pwls/PwlsEvaluator.h"
#include "devices/pwls/PwlsWaveform.h"
#include "platform/kelvar/WavFile.h"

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

void readWave(const std::uint8_t* data, std::size_t size) {
  if (size == 0)
    return;
  std::FILE* file = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
  if (!file)
    return;
  WavHeader header;
  if (Wav_LoadHeader(file, &header) && Wav_CheckHeader(header) == WAV_OK) {
    YVector<WavSample> samples;
    Wav_LoadSamples(file, header, samples, 0);
  }
  std::fclose(file);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0)
    return 0;
  if (data[0] % 2 == 0)
    playPwls(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  else
    readWave(data + 1, size - 1);
  return 0;
}

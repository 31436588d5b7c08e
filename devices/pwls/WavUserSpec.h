// The "WAV" waveform: plays the samples of a RIFF/WAVE file as a
// piecewise-linear waveform, one point per sample at the file's sample rate,
// full scale at the peak value, from one of two channels, optionally cut off
// after an interval.
#pragma once

#include "devices/pwls/PwlUserSpec.h"
#include "platform/support/WavFile.h"
#include "platform/support/YRef.h"

class WavUserSpec : public PwlUserSpec {
public:
  WavUserSpec() : PwlUserSpec("WAV") {}

  PwlUserSpec* create() const override { return new WavUserSpec; }
  int parse(const YString& text, YString& error) override;
  int nextPoint(double* time, double* value) override;
  int start(double startTime) override;
  void mark() override { markedIndex_ = index_; }
  void restore() override { index_ = markedIndex_; }

  WavHeader header;
  YRef<YVector<WavSample>> samples; // shared between copies, released with the last
  int channel = 0;                  // 0 first channel, 1 second
  double peak = 1.0;
  double interval = 0.0; // cut-off time; 0 means none

private:
  // Reads the file's header and samples; 0 or the message in `error`.
  int loadFile(const YString& path, YString& error);

  double startTime_ = 0.0;
  long index_ = 0; // next sample
  long markedIndex_ = 0;
};

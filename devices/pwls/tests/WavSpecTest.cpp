// The "WAV" waveform over wave files written by the test: its
// parameters, the loader's checks in its own words, and the sample points.
#include <gtest/gtest.h>

#include <string>

#include "devices/pwls/PwlsCodes.h"
#include "devices/pwls/WavUserSpec.h"
#include "devices/pwls/tests/PwlTestSupport.h"

namespace {

using pwl_test::Points;
using pwl_test::TempFile;
using pwl_test::waveBytes;

// Plays from the given start until the samples run out; the cap of 1000 keeps a spec that fails to
// end from hanging the test.
Points play(WavUserSpec& spec, double start = 0.0) {
  Points out;
  spec.start(start);
  double t = 0, v = 0;
  while (out.size() < 1000 && spec.nextPoint(&t, &v) == 0)
    out.emplace_back(t, v);
  return out;
}

int parse(WavUserSpec& spec, const std::string& text, YString& error) { return spec.parse(YString(text), error); }

TEST(WavSpec, SamplesAtTheRateScaledToThePeak) {
  TempFile file("stereo32.wav");
  // Stereo samples alternate left and right, so these six numbers are three frames: left has full
  // scale, minus full scale and 0; right has minus half, 0 and half.
  file.write(waveBytes(2, 48000, 32, {2147483647, -1073741824, -2147483647, 0, 0, 1073741824}));
  WavUserSpec spec;
  YString error;
  ASSERT_EQ(parse(spec, "FILE \"" + file.path() + "\" peak 2.5", error), pwlsOk) << error.c_str();
  const Points left = play(spec, 1.0);
  ASSERT_EQ(left.size(), 3u);
  EXPECT_DOUBLE_EQ(left[0].second, 2.5) << "full positive scale gives the peak";
  EXPECT_DOUBLE_EQ(left[1].second, -2.5);
  // Sample times count from the start given to play(), here 1.0, in steps of 1/48000 s.
  EXPECT_DOUBLE_EQ(left[1].first, 1.0 + 1.0 / 48000);
  EXPECT_DOUBLE_EQ(left[2].first, 1.0 + 2.0 / 48000);

  WavUserSpec right;
  // CHANNEL comes before FILE here, and the path stands without quotes.
  ASSERT_EQ(parse(right, "channel RIGHT FILE " + file.path(), error), pwlsOk) << error.c_str();
  const Points r = play(right);
  // Full scale is 2147483647, one less than twice 1073741824, so half scale comes out about 2e-10
  // beyond 0.5 and needs a tolerance.
  EXPECT_NEAR(r[0].second, -0.5, 1e-9);
  EXPECT_NEAR(r[2].second, 0.5, 1e-9);
}

TEST(WavSpec, BitDepthsReachFullScale) {
  struct Case {
    int bits;
    std::int64_t full;
  };
  // The divisor is the largest positive sample of each depth, such as 127 for 8 bits. Dividing by
  // 128 would give 0.992 and fail the exact comparison with 1.
  for (const Case& c : {Case{8, 127}, Case{16, 32767}, Case{24, 8388607}}) {
    TempFile file("depth.wav");
    file.write(waveBytes(1, 1000, c.bits, {c.full, -c.full, 0}));
    WavUserSpec spec;
    YString error;
    ASSERT_EQ(parse(spec, "FILE " + file.path(), error), pwlsOk) << error.c_str();
    const Points p = play(spec);
    ASSERT_EQ(p.size(), 3u) << c.bits;
    EXPECT_DOUBLE_EQ(p[0].second, 1.0) << c.bits;
    EXPECT_DOUBLE_EQ(p[1].second, -1.0) << c.bits;
    EXPECT_DOUBLE_EQ(p[2].second, 0.0) << c.bits;
  }
}

TEST(WavSpec, IntervalCutsOffWithAFinalPointAtZero) {
  TempFile file("ten.wav");
  file.write(waveBytes(1, 1000, 32, {100, 200, 300, 400, 500, 600, 700, 800, 900, 1000}));
  struct Case {
    const char* interval;
    std::vector<double> times;
  };
  // Samples are 1 ms apart. With "1m" the point at 1 ms is the cut-off itself, and its 0 replaces
  // the sample 200. With "1.5m" that sample stays and an extra point is added between two samples.
  // An interval of 0 plays all ten.
  const Case cases[] = {{"1m", {0, 1e-3}}, {"1.5m", {0, 1e-3, 1.5e-3}}, {"0", {}}};
  for (const Case& c : cases) {
    WavUserSpec spec;
    YString error;
    ASSERT_EQ(parse(spec, "FILE " + file.path() + " interval " + c.interval, error), pwlsOk);
    const Points p = play(spec);
    if (c.times.empty()) {
      EXPECT_EQ(p.size(), 10u) << "no cut-off";
      continue;
    }
    ASSERT_EQ(p.size(), c.times.size()) << c.interval;
    for (std::size_t k = 0; k < p.size(); ++k)
      EXPECT_DOUBLE_EQ(p[k].first, c.times[k]) << c.interval;
    EXPECT_EQ(p.back().second, 0.0) << c.interval;
  }
}

TEST(WavSpec, SampleRateReplacesTheFilesRate) {
  TempFile file("rate.wav");
  file.write(waveBytes(1, 44100, 16, {1, 2, 3}));
  WavUserSpec spec;
  YString error;
  // The rate is given before FILE, so reading the file's header afterwards must not put 44100
  // back. Sample 2 then falls at 2/8000 = 0.25 ms.
  ASSERT_EQ(parse(spec, "sample_rate 8k FILE " + file.path(), error), pwlsOk);
  EXPECT_EQ(spec.header.sampleRate, 8000u);
  EXPECT_DOUBLE_EQ(play(spec)[2].first, 2.0 / 8000);
}

TEST(WavSpec, MarkAndRestoreTheSampleIndex) {
  TempFile file("mark.wav");
  file.write(waveBytes(1, 10, 16, {1, 2, 3, 4}));
  WavUserSpec spec;
  YString error;
  ASSERT_EQ(parse(spec, "FILE " + file.path(), error), pwlsOk);
  spec.start(0.0);
  double t = 0, v = 0;
  spec.nextPoint(&t, &v);
  // One sample has been played, so the mark stands at index 1. After two more and a restore, index
  // 1 comes again, at 1/10 s; without the restore it would be 0.3.
  spec.mark();
  spec.nextPoint(&t, &v);
  spec.nextPoint(&t, &v);
  spec.restore();
  spec.nextPoint(&t, &v);
  EXPECT_DOUBLE_EQ(t, 0.1);
}

TEST(WavSpec, ParameterErrors) {
  TempFile mono("mono.wav");
  mono.write(waveBytes(1, 1000, 16, {1}));
  const std::string path = mono.path();
  struct Case {
    std::string text;
    std::string message;
  };
  // All these rows expect pwlsSyntax, the missing file included. A channel of 1 or r is valid in
  // itself and fails only against a mono file, whereas 2 is refused with the list of valid values.
  // A sample_rate with no number after it is treated like one that is not positive.
  const Case cases[] = {
      {"FILE " + path + " channel 1", "Invalid CHANNEL parameter. Data has only a single channel"},
      {"FILE " + path + " channel r", "Invalid CHANNEL parameter. Data has only a single channel"},
      {"FILE " + path + " channel 2", "Invalid CHANNEL parameter. Valid values are: 0, 1, L, LEFT, R or RIGHT"},
      {"FILE", "No filename specified in WAV spec"},
      {"FILE /no/such/Tone.wav", "Cannot open file '/no/such/Tone.wav' in WAV specification"},
      {"peak 1", "No FILE specified in WAV specification"},
      {"FILE " + path + " peak -1", "PEAK parameter must be greater than zero"},
      {"FILE " + path + " interval -1m", "INTERVAL parameter must be greater than zero"},
      {"FILE " + path + " sample_rate -8k", "SAMPLE_RATE parameter must be greater than zero"},
      // A rate whose integer part is 0 would leave every sample time undefined.
      {"FILE " + path + " sample_rate 0.5", "SAMPLE_RATE parameter must be greater than zero"},
      {"FILE " + path + " sample_rate", "SAMPLE_RATE parameter must be greater than zero"},
      {"FILE " + path + " loud", "Unexpected token 'loud' in WAV specification"},
  };
  for (const Case& c : cases) {
    WavUserSpec spec;
    YString error;
    EXPECT_EQ(parse(spec, c.text, error), pwlsSyntax) << c.text;
    EXPECT_EQ(error.str(), c.message) << c.text;
  }
  // Before FILE the header holds no channel count: the check cannot apply.
  WavUserSpec early;
  YString error;
  // The file is mono, yet channel 1 is accepted, because the words are handled in the order they
  // are written.
  EXPECT_EQ(parse(early, "channel 1 FILE " + path, error), pwlsOk);
  EXPECT_EQ(early.channel, 1);
  // The same spec is parsed again, and the new channel must replace the 1 from before. A peak or
  // interval of 0 passes; the rows above refuse negative ones.
  EXPECT_EQ(parse(early, "channel left FILE " + path + " peak 0 interval 0", error), pwlsOk);
  EXPECT_EQ(early.channel, 0);
}

TEST(WavSpec, LoaderFindingsInItsOwnWords) {
  const std::string good = waveBytes(1, 1000, 16, {1, 2});
  // Overwrites as many bytes as it is given and keeps the length, so the fields after the patch
  // stay where they were and only one finding can appear.
  auto patched = [&](std::size_t offset, std::string bytes) {
    std::string s = good;
    s.replace(offset, bytes.size(), bytes);
    return s;
  };
  struct Case {
    std::string bytes;
    std::string message;
  };
  // In the usual WAV layout the format chunk's size stands at byte 16 and the block align at byte
  // 32, both low byte first. One 16-bit channel needs a block align of 2, so 3 contradicts the
  // other fields. The patches give their length because they contain zero bytes, at which a plain
  // literal would be cut short.
  const Case cases[] = {
      {"not a wave file", "Error found with WAV file: Bad header"},
      {waveBytes(1, 1000, 16, {1}, 3), "Error found with WAV file: Unsupported format"},
      {waveBytes(1, 1000, 12, {1}), "Error found with WAV file: Unsupported bits/sample"},
      {waveBytes(3, 1000, 16, {1, 2, 3}), "Error found with WAV file: Unsupported channel count - may be 1 or 2"},
      {waveBytes(1, 0, 16, {1}), "Error found with WAV file: Sample rate zero"},
      {patched(32, std::string("\x03\x00", 2)), "Error found with WAV file: Unexpected block align"},
      {patched(16, std::string("\x08\x00\x00\x00", 4)), "Error found with WAV file: Unexpected subchunk size"},
  };
  for (const Case& c : cases) {
    TempFile file("bad.wav");
    file.write(c.bytes);
    WavUserSpec spec;
    YString error;
    EXPECT_EQ(parse(spec, "FILE " + file.path(), error), pwlsSyntax) << c.message;
    EXPECT_EQ(error.str(), c.message);
  }
  // A data chunk that claims more samples than the file holds.
  TempFile shortFile("short.wav");
  // Two 16-bit samples take four bytes. Dropping the last byte leaves half a sample, and the parse
  // has to fail rather than play the one that is whole.
  shortFile.write(good.substr(0, good.size() - 1));
  WavUserSpec spec;
  YString error;
  EXPECT_EQ(parse(spec, "FILE " + shortFile.path(), error), pwlsSyntax);
  EXPECT_EQ(error.str(), "Data error with '" + shortFile.path() + "' in WAV specification");
}

} // namespace

// Helpers of the PWLS tests: pulling points from a block as the playback
// does, a scripted waveform, and a writer of small wave files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "devices/pwls/PwlDataBlock.h"
#include "devices/pwls/PwlUserSpec.h"
#include "devices/pwls/PwlsCodes.h"

namespace pwl_test {

using Points = std::vector<std::pair<double, double>>;

// Up to `max` points, each asked with the time of the point before it.
inline Points pull(PwlDataBlock& block, double start, int max = 100) {
  Points out;
  PwlPoint point;
  point.time = start;
  double reference = start;
  while (static_cast<int>(out.size()) < max && block.getNextPoint(point, reference)) {
    out.emplace_back(point.time, point.value);
    reference = point.time;
  }
  return out;
}

// Generates a fixed list of local points and records every start.
class ScriptedSpec : public PwlUserSpec {
public:
  explicit ScriptedSpec(Points points) : PwlUserSpec("scripted"), points_(std::move(points)) {}
  PwlUserSpec* create() const override { return new ScriptedSpec(points_); }
  int parse(const YString&, YString&) override { return pwlsOk; }
  int nextPoint(double* time, double* value) override {
    if (next_ >= points_.size())
      return pwlsEnd;
    *time = points_[next_].first;
    *value = points_[next_].second;
    ++next_;
    return 0;
  }
  int start(double startTime) override {
    starts.push_back(startTime);
    next_ = 0;
    return 0;
  }
  void mark() override { marked_ = next_; }
  void restore() override { next_ = marked_; }

  std::vector<double> starts;

private:
  Points points_;
  std::size_t next_ = 0;
  std::size_t marked_ = 0;
};

// A file name in the temporary folder, unique to this process and removed
// with the object.
class TempFile {
public:
  explicit TempFile(const std::string& name)
      : path_(std::filesystem::temp_directory_path() / (std::to_string(::getpid()) + "_" + name)) {}
  ~TempFile() { std::filesystem::remove(path_); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  std::string path() const { return path_.string(); }
  void write(const std::string& bytes) const {
    std::FILE* f = std::fopen(path_.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }

private:
  std::filesystem::path path_;
};

// A PCM wave file: interleaved samples of `bits` bits (8 unsigned, else signed).
inline std::string waveBytes(int channels, std::uint32_t rate, int bits, const std::vector<std::int64_t>& samples,
                             std::uint16_t format = 1) {
  auto le = [](std::string& s, std::uint64_t v, int n) {
    for (int k = 0; k < n; ++k)
      s += static_cast<char>((v >> (8 * k)) & 0xff);
  };
  std::string data;
  for (std::int64_t v : samples)
    le(data, static_cast<std::uint64_t>(bits == 8 ? v + 128 : v), bits / 8);
  std::string out = "RIFF";
  le(out, 36 + data.size(), 4);
  out += "WAVEfmt ";
  le(out, 16, 4);
  le(out, format, 2);
  le(out, static_cast<std::uint64_t>(channels), 2);
  le(out, rate, 4);
  le(out, rate * static_cast<std::uint32_t>(channels * bits / 8), 4);
  le(out, static_cast<std::uint64_t>(channels * bits / 8), 2);
  le(out, static_cast<std::uint64_t>(bits), 2);
  out += "data";
  le(out, data.size(), 4);
  return out + data;
}

} // namespace pwl_test

// The "WAV" waveform: samples of a wave file.
#include "devices/pwls/WavUserSpec.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "devices/pwls/PwlsCodes.h"
#include "platform/support/EngNumber.h"

namespace {

// The next word at spaces and tabs; a part between double quotes belongs to
// the word without its quotes, spaces included. Empty at the end.
YString nextWord(const char*& p) {
  while (*p == ' ' || *p == '\t')
    ++p;
  std::string word;
  while (*p && *p != ' ' && *p != '\t') {
    // A quoted part may start or end inside a word: a"b c"d is read as the one word ab cd.
    if (*p == '"') {
      for (++p; *p && *p != '"'; ++p)
        word += *p;
      // Steps over the closing quote. With an unclosed quote p already stands on the terminator
      // and must stay there.
      if (*p)
        ++p;
    } else {
      word += *p++;
    }
  }
  return YString(std::move(word));
}

const char* loaderText(int code) {
  switch (code) {
  case WAV_UnsupportedFormat:
    return "Unsupported format";
  case WAV_UnsupportedBitsPerSample:
    return "Unsupported bits/sample";
  case WAV_UnexpectedBlockAlign:
    return "Unexpected block align";
  case WAV_UnsupportedChannelCount:
    return "Unsupported channel count - may be 1 or 2";
  case WAV_SampleRateZero:
    return "Sample rate zero";
  case WAV_UnexpectedSubchunkSize:
    return "Unexpected subchunk size";
  case WAV_BadHeader:
    return "Bad header";
  case WAV_Exception:
    return "Exception thrown during read of WAV file";
  default:
    return "Unexpected error";
  }
}

// Stores the message and gives back the syntax code, so that callers can report and leave in a
// single return statement.
int fail(YString& error, std::string message) {
  error = YString(std::move(message));
  return pwlsSyntax;
}

} // namespace

// Reads and checks the header, then the samples. The outcome is only noted in code and dataError
// while the file is open; messages are made after the one fclose, which every path past a
// successful open reaches.
int WavUserSpec::loadFile(const YString& path, YString& error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file)
    return fail(error, "Cannot open file '" + path.str() + "' in WAV specification");
  int code = WAV_OK;
  bool dataError = false;
  // An exception from the loader becomes a code here, otherwise it would leave the function with
  // the file still open.
  try {
    if (!Wav_LoadHeader(file, &header)) {
      code = WAV_BadHeader;
    } else if ((code = Wav_CheckHeader(header)) == WAV_OK) {
      // Copies of this specification may hold the same sample vector. A shared one is replaced,
      // not refilled, so that the others keep their samples.
      if (samples.isNull() || samples.refCount() > 1)
        samples = YRef<YVector<WavSample>>::make();
      dataError = !Wav_LoadSamples(file, header, *samples, 0);
    }
  } catch (...) {
    code = WAV_Exception;
  }
  std::fclose(file);
  if (dataError)
    return fail(error, "Data error with '" + path.str() + "' in WAV specification");
  if (code != WAV_OK)
    return fail(error, std::string("Error found with WAV file: ") + loaderText(code));
  return pwlsOk;
}

// Handles the words in the order written, each keyword taking the word after it as its value. The
// first error ends the parse, and fields set by earlier words keep their new values.
int WavUserSpec::parse(const YString& text, YString& error) {
  const char* p = text.c_str();
  bool fileGiven = false;
  bool rateGiven = false;
  double rate = 0;
  for (YString word = nextWord(p); !word.isEmpty(); word = nextWord(p)) {
    if (word.equalsNoCase("FILE")) {
      // The path keeps the case in which it was written.
      const YString path = nextWord(p);
      if (path.isEmpty())
        return fail(error, "No filename specified in WAV spec");
      if (const int code = loadFile(path, error))
        return code;
      fileGiven = true;
    } else if (word.equalsNoCase("channel")) {
      const YString v = nextWord(p);
      // The word counts as a number only if the conversion stopped at its very end, so trailing
      // characters rule it out.
      const char* end = nullptr;
      const double number = sp_ConvertEngToReal(v.c_str(), &end);
      const bool numeric = !v.isEmpty() && *end == '\0';
      int chosen = -1;
      if (v.equalsNoCase("l") || v.equalsNoCase("left") || (numeric && number == 0))
        chosen = 0;
      else if (v.equalsNoCase("r") || v.equalsNoCase("right") || (numeric && number == 1))
        chosen = 1;
      if (chosen == 1 && header.channels == 1)
        return fail(error, "Invalid CHANNEL parameter. Data has only a single channel");
      if (chosen < 0)
        return fail(error, "Invalid CHANNEL parameter. Valid values are: 0, 1, L, LEFT, R or RIGHT");
      channel = chosen;
    } else if (word.equalsNoCase("peak")) {
      peak = sp_ConvertEngToReal(nextWord(p).c_str());
      if (peak < 0)
        return fail(error, "PEAK parameter must be greater than zero");
    } else if (word.equalsNoCase("interval")) {
      interval = sp_ConvertEngToReal(nextWord(p).c_str());
      if (interval < 0)
        return fail(error, "INTERVAL parameter must be greater than zero");
    } else if (word.equalsNoCase("sample_rate")) {
      rate = sp_ConvertEngToReal(nextWord(p).c_str());
      // A rate whose integer part is 0 would place every sample at an
      // undefined time.
      if (!(rate >= 1))
        return fail(error, "SAMPLE_RATE parameter must be greater than zero");
      rateGiven = true;
    } else {
      return fail(error, "Unexpected token '" + word.str() + "' in WAV specification");
    }
  }
  // Applied after the loop because reading a FILE replaces the whole header; this way the given
  // rate wins whether it stands before or after FILE. The fraction is dropped, so 44100.7 becomes
  // 44100, and larger rates are held at the 32-bit maximum, since converting a double beyond it is
  // undefined.
  if (rateGiven)
    header.sampleRate = rate >= std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                                        : static_cast<std::uint32_t>(rate);
  if (!fileGiven)
    return fail(error, "No FILE specified in WAV specification");
  return pwlsOk;
}

int WavUserSpec::start(double startTime) {
  index_ = 0;
  startTime_ = startTime;
  return 0;
}

// Sample n falls at the start time plus n / rate. Computing each time from the index, instead of
// adding up steps, keeps rounding errors from growing along the file.
int WavUserSpec::nextPoint(double* time, double* value) {
  const double rate = header.sampleRate;
  // With rate 10 and interval 0.25, samples 0 to 2 are played at 0, 0.1 and 0.2. At index 3 the
  // cut-off is reached and a zero is given at 0.25. An interval of 0.2 puts that zero in place of
  // sample 2.
  if (interval != 0 && interval <= index_ / rate) {
    // A cut-off inside the file ends with one point at the cut-off time.
    if (index_ > 0 && interval > (index_ - 1) / rate) {
      *time = startTime_ + interval;
      *value = 0.0;
      // Moving on makes the test above fail at the next call, so the cut-off point is given once
      // and then the stream ends.
      ++index_;
      return 0;
    }
    return pwlsEnd;
  }
  // Samples that run out more than one sample time before the cut-off end the stream here, without
  // a closing zero.
  if (samples.isNull() || static_cast<std::size_t>(index_) >= samples->size())
    return pwlsEnd;
  const WavSample& s = (*samples)[static_cast<std::size_t>(index_)];
  *value = (channel ? s.second : s.first) * peak / 2147483647.0;
  *time = startTime_ + index_ / rate;
  ++index_;
  return 0;
}

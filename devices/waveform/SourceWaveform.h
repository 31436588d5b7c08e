// The time function of an independent source: DC value, pulse, sine,
// exponential, single-frequency FM, piecewise linear, random noise or a PWLS
// waveform; its AC stimulus; its preparation for a transient run, its value
// at a time and in each analysis mode, and the breakpoints it asks for.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Circuit;
class IFparamValue;
class PwlsWaveform;
struct TranStepParams;

// The codes that "function" reports.
enum SourceWaveformKind : std::int32_t {
  waveDc = 0,
  wavePulse = 1,
  waveSine = 2,
  waveExp = 3,
  waveSffm = 4,
  wavePwl = 5,
  waveNoise = 6, // turned into a PWL table by preparation
  wavePwls = 7,
};

// Bits of givenFlags.
enum SourceWaveformGiven : std::uint8_t {
  waveGivenDc = 1,
  waveGivenAc = 2,
  waveGivenAcMagnitude = 4,
  waveGivenAcPhase = 8,
};

// One item of the "pwls" parameter: a text, or a number set through an element.
struct PwlsItem {
  bool isText = true;
  std::string text;
  double real = 0.0;
};

class SourceWaveform {
public:
  SourceWaveform();
  ~SourceWaveform();
  SourceWaveform(const SourceWaveform&) = delete;
  SourceWaveform& operator=(const SourceWaveform&) = delete;

  // A variant instance starts with its kind chosen and `room` zeroed
  // coefficients; `count` of them are in use.
  void startAs(int startKind, int room, int startCount);

  // Prepares the coefficients from the user's values for a transient with
  // these step settings: 0, or 34 from the noise table.
  int prepare(Circuit* circuit, const char* name, TranStepParams& step);
  // The time function at t (and at t = 0); prepared first when it never was.
  void valueAt(Circuit* circuit, const char* name, double* value, double t);
  void valueAtZero(Circuit* circuit, const char* name, double* value);
  // The value a source loads in the present analysis mode.
  void loadValue(Circuit* circuit, const char* name, double* value);
  // After an accepted transient time point: the next breakpoints.
  int acceptTimePoint(Circuit* circuit, const char* name);

  // Parameters, by p = identifier - 20000.
  int setParam(Circuit* circuit, int p, const IFparamValue& value);
  int setCoefficient(Circuit* circuit, int p, double value);
  int setElement(int p, double value, int index);
  int askParam(Circuit* circuit, int p, IFparamValue* out);
  int askElement(int p, IFparamValue* out, int index) const;
  // The set-up pass at temperature time; `sourceKind` names the source in
  // messages ("Voltage source", "Current source").
  void setUp(Circuit* circuit, const char* name, const char* sourceKind);

  // acReal and acImag, computed when not cached.
  void acStimulus(double* real, double* imag);

  std::int32_t kind = waveDc;
  std::int32_t preparedKind = waveDc;
  std::int32_t count = 0;     // values of `coefficients` in use
  std::int32_t userCount = 0; // values the user gave, saved at preparation
  std::vector<double> coefficients; // in force; after preparation the prepared list
  std::vector<PwlsItem> pwlsParams;
  std::vector<double> userCoefficients;
  double dcValue = 0.0;
  double acPhase = 0.0; // degrees
  double acMagnitude = 0.0;
  double acReal = 0.0;
  double acImag = 0.0;
  std::int32_t breakId = 0; // the source's pending breakpoint
  std::int32_t pwlIndex = 0; // PWL point of the latest breakpoint; -1 after set-up
  double pulseRiseEnd = 0.0;
  double pulseFallStart = 0.0;
  double pulseFallEnd = 0.0;
  double pulsePeriod = 0.0;
  std::int32_t prepared = 0;
  bool acCached = false;
  bool pwlChecked = false;
  std::uint8_t givenFlags = 0;
  std::unique_ptr<PwlsWaveform> pwls;
  double breakTolerance = 0.0; // spacing of the pulse's breakpoints; 0 the service's default

private:
  // Brings back the user's values that preparation moved aside, so that a
  // parameter change applies to them and the next evaluation prepares anew.
  void unprepare();
  // The i-th value the user gave (0 when fewer were given).
  double user(int i) const;
  void preparePulse(Circuit* circuit, const char* name, const TranStepParams& step);
  void prepareDefaults(const TranStepParams& step);
  void takeList(const double* values, std::size_t n);
  double pwlValue(Circuit* circuit, const char* name, double t);
  void extendNoiseTable(Circuit* circuit, const char* name, double t);
  double pwlsValue(double t);
  int acceptPulse(Circuit* circuit, const char* name, bool ownBreak);
  int acceptPwl(Circuit* circuit, const char* name);
  int acceptPwls(Circuit* circuit, const char* name);
  int setPwlFile(Circuit* circuit, const char* path);
  void setPwlsText(Circuit* circuit, const char* name, const char* sourceKind);
};

// True when the time-value pairs never go back in time; a repeated identical
// point passes, a vertical step or a step back fails.
bool isPwlMonotonic(const double* values, int count);

// Creates or extends the noise table of a noise waveform so that it reaches
// at least 2 x interval + x: 0, or 34 after an error message.
int makeNoiseTable(Circuit* circuit, SourceWaveform& waveform, const char* name, double x);
// One standard normal value from the operating system's random source.
double gaussianRandom();

// A source waveform over a scratch circuit for the waveform tests: setting
// lists, preparing with step settings, reading values, messages and the
// breakpoints it asked for.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "kernel/Circuit.h"
#include "kernel/CktErrorList.h"
#include "loadservices/Breakpoints.h"
#include "loadservices/TranStepParams.h"
#include "kernel/device/IFparamValue.h"
#include "devices/waveform/SourceWaveform.h"

namespace wave_test {

// An empty vector gives a list of length zero, which is how a test passes a bare "ac".
inline IFparamValue realList(const std::vector<double>& values) {
  RefArray<double> list(values.size());
  for (std::size_t i = 0; i < values.size(); ++i)
    list[i] = values[i];
  IFparamValue value;
  value.setRealVector(list);
  return value;
}

inline IFparamValue real(double x) {
  IFparamValue value;
  value.setReal(x);
  return value;
}

// With the default floorStep of 0 pulse edges are not raised to a minimum, so even an edge of
// 1e-30 stays as given.
inline TranStepParams stepParams(double tstop, double tstep, double floorStep = 0.0, double minStep = 0.0) {
  TranStepParams step;
  step.tstop = tstop;
  step.tstep = tstep;
  step.floorStep = floorStep;
  step.minStep = minStep;
  return step;
}

// Keeps the order and every message, so comparing the result with a whole list also catches an
// unexpected extra one.
inline std::vector<std::string> texts(const CktErrorList::TextList& list) {
  std::vector<std::string> out;
  for (const YString& text : list.texts)
    out.push_back(text.str());
  return out;
}

// The instance name is fixed to V1, which the expected messages rely on.
class WaveformFixture {
public:
  int set(int p, const std::vector<double>& values) { return w.setParam(circuit, p, realList(values)); }
  int prepare(TranStepParams step) { return w.prepare(circuit, "V1", step); }
  double at(double t) {
    // Starts as NaN, which equals nothing, so a path that never writes the value fails the
    // comparison.
    double v = std::nan("");
    w.valueAt(circuit, "V1", &v, t);
    return v;
  }
  double load() {
    double v = std::nan("");
    w.loadValue(circuit, "V1", &v);
    return v;
  }
  std::vector<std::string> errors() { return texts(CKTgetErrorList(circuit)->errors); }
  std::vector<std::string> warnings() { return texts(CKTgetErrorList(circuit)->warnings); }
  // The pending breakpoints' times, earliest first.
  std::vector<double> breaks() {
    std::vector<double> times;
    int id = 0;
    for (int i = 0;; ++i) {
      const double t = devif_GetBreak(circuit, i, &id, nullptr, nullptr);
      // The loop's only exit: an index past the last pending breakpoint is answered with infinity.
      if (std::isinf(t))
        return times;
      times.push_back(t);
    }
  }

  // Must stay declared before circuit, whose initializer calls it.
  ScratchCircuit scratch;
  Circuit* const circuit = scratch.circuit();
  SourceWaveform w;
};

} // namespace wave_test

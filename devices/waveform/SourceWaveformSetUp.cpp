// The set-up pass of a source waveform at temperature time: AC defaults, the
// PWL monotonic check, and the PWLS waveform object built from its text.
#include <cstdio>
#include <string>

#include "kernel/CktErrorList.h"
#include "devices/pwls/PwlsEvaluator.h"
#include "devices/pwls/PwlsWaveform.h"
#include "devices/waveform/SourceWaveform.h"

void SourceWaveform::setPwlsText(Circuit* circuit, const char* name, const char* sourceKind) {
  std::string text;
  for (const PwlsItem& item : pwlsParams) {
    if (item.isText) {
      text += item.text;
    } else {
      char number[40];
      std::snprintf(number, sizeof number, "%.17g", item.real);
      text += number;
    }
    text += ' ';
  }
  // The waveform is rebuilt only when its text changed.
  if (pwls && !pwls->text().equalsNoCase(text))
    pwls.reset();
  if (pwls)
    return;
  pwls = std::make_unique<PwlsWaveform>(YString(text), &pwlsDummyEvaluator(), pwlUserSpecPrototypes());
  YString error;
  if (pwls->parse(error) != 0)
    devif_Error(circuit, "%s '%s': PWLS error: %s", sourceKind, name, error);
}

void SourceWaveform::setUp(Circuit* circuit, const char* name, const char* sourceKind) {
  pwlIndex = -1;
  if ((givenFlags & waveGivenAc) && !(givenFlags & waveGivenAcMagnitude)) {
    acMagnitude = 1.0;
    acCached = false;
  }
  if ((givenFlags & waveGivenAc) && !(givenFlags & waveGivenAcPhase)) {
    acPhase = 0.0;
    acCached = false;
  }
  if (kind == wavePwl && !pwlChecked) {
    if (!isPwlMonotonic(coefficients.data(), count))
      devif_Error(circuit,
                  "Instance: '%s' Bad PWL definition. The PWL or PWLFILE definition either has zero time steps or is "
                  "non-monotonic",
                  name);
    pwlChecked = true;
  }
  if (kind == wavePwls)
    setPwlsText(circuit, name, sourceKind);
}

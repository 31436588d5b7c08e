// The registry of waveform kinds: one prototype of each kind the PWLS
// language knows, made on first use and kept for the life of the process.
#include "devices/pwls/PulsePwlUserSpec.h"
#include "devices/pwls/PwlUserSpec.h"
#include "devices/pwls/SinePwlUserSpec.h"
#include "devices/pwls/WavUserSpec.h"

const PwlUserSpecList& pwlUserSpecPrototypes() {
  static const SinePwlUserSpec sine;
  static const PulsePwlUserSpec pulse;
  static const TrianglePwlUserSpec triangle;
  static const Pulse2PwlUserSpec pulse2;
  static const WavUserSpec wav;
  static const PwlUserSpecList prototypes{&sine, &pulse, &triangle, &pulse2, &wav};
  return prototypes;
}

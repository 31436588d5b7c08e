// The "TRI" waveform: a triangle wave as a pulse train of zero width.
#include "devices/pwls/PulsePwlUserSpec.h"
#include "devices/pwls/PwlNamedParams.h"
#include "devices/pwls/PwlsCodes.h"

// Reads the triangle's parameters and turns them into the levels, edge times and period of a pulse
// train, which checkPeriod then judges. A failed read returns at once, but the range checks all
// run, so the last one to fail leaves its message.
int TriangleSawPwlUserSpec::parseTriangle(const YString& text, YString& error, double defaultRatio) {
  PwlNamedParamTable table{{"v1", "1.0"},    {"v2", "-1.0"}, {"dratio", ""},           {"delay", "0.0"},
                           {"cycles", ""},   {"freq", "1k"}, {"off_until_delay", "1.0"}};
  if (const int code = table.read(text, error))
    return code;
  low = table.value("v1");
  high = table.value("v2");
  const double ratio = table.given("dratio") ? table.value("dratio") : defaultRatio;
  delay = table.value("delay");
  cycles = table.given("cycles") ? table.integer("cycles") : -1;
  const double frequency = table.value("freq");
  offUntilDelay = table.value("off_until_delay") != 0;

  int code = pwlsOk;
  if (ratio <= 0 || ratio >= 1) {
    error = "DRATIO must be >0 and <1.0";
    code = pwlsSyntax;
  }
  if (frequency <= 0) {
    error = "FREQ must be >0";
    code = pwlsSyntax;
  }
  if (table.given("cycles") && table.value("cycles") < 1) {
    error = "CYCLES must be >0";
    code = pwlsSyntax;
  }
  idleValue = low;
  if (frequency != 0) {
    // With dratio 0.25 and freq 1 the rise lasts 0.25, the fall 0.75 and the period 1, so the two
    // edges fill the whole period.
    rise = ratio / frequency;
    fall = (1 - ratio) / frequency;
    period = 1 / frequency;
  }
  width = 0;
  return code ? code : checkPeriod(error);
}

// Resolution of several drivers of one node by the table of the twelve
// values, and the names and plot values of digital values.
#include "eventdriven/DigitalValue.h"

namespace {

// Index of a value: strength x 3 + state.
constexpr int indexOf(const DigitalValue& v) { return v.strength * 3 + v.state; }
constexpr bool inRange(const DigitalValue& v) {
  return v.state >= 0 && v.state <= 2 && v.strength >= 0 && v.strength <= 3;
}

enum : signed char { S0, S1, SU, R0, R1, RU, Z0, Z1, ZU, U0, U1, UU };

// Row: the value resolved so far; column: the next driver. Symmetric.
constexpr signed char kResolve[12][12] = {
    /* 0s */ {S0, SU, SU, S0, S0, S0, S0, S0, S0, S0, SU, SU},
    /* 1s */ {SU, S1, SU, S1, S1, S1, S1, S1, S1, SU, S1, SU},
    /* Us */ {SU, SU, SU, SU, SU, SU, SU, SU, SU, SU, SU, SU},
    /* 0r */ {S0, S1, SU, R0, RU, RU, R0, R0, R0, U0, UU, UU},
    /* 1r */ {S0, S1, SU, RU, R1, RU, R1, R1, R1, UU, U1, UU},
    /* Ur */ {S0, S1, SU, RU, RU, RU, RU, RU, RU, UU, UU, UU},
    /* 0z */ {S0, S1, SU, R0, R1, RU, Z0, ZU, ZU, U0, UU, UU},
    /* 1z */ {S0, S1, SU, R0, R1, RU, ZU, Z1, ZU, UU, U1, UU},
    /* Uz */ {S0, S1, SU, R0, R1, RU, ZU, ZU, ZU, UU, UU, UU},
    /* 0u */ {S0, SU, SU, U0, UU, UU, U0, UU, UU, U0, UU, UU},
    /* 1u */ {SU, S1, SU, UU, U1, UU, UU, U1, UU, UU, U1, UU},
    /* Uu */ {SU, SU, SU, UU, UU, UU, UU, UU, UU, UU, UU, UU},
};

constexpr const char* kNames[12] = {"0s", "1s", "Us", "0r", "1r", "Ur", "0z", "1z", "Uz", "0u", "1u", "Uu"};

} // namespace

DigitalValue digitalResolve(const DigitalValue* drivers, int count) {
  if (count == 1)
    return drivers[0];
  // A driver out of range counts as undetermined.
  auto index = [](const DigitalValue& v) { return inRange(v) ? indexOf(v) : UU; };
  int r = index(drivers[0]);
  for (int i = 1; i < count; ++i)
    r = kResolve[r][index(drivers[i])];
  return DigitalValue{r % 3, r / 3};
}

void digitalInvert(DigitalValue& value) {
  if (value.state == STATE_0)
    value.state = STATE_1;
  else if (value.state == STATE_1)
    value.state = STATE_0;
}

const char* digitalName(const DigitalValue& value) { return inRange(value) ? kNames[indexOf(value)] : "??"; }

double digitalPlotValue(const DigitalValue& value) {
  switch (value.state) {
  case STATE_0:
    return 0.0;
  case STATE_1:
    return 1.0;
  case STATE_U:
    return 0.5;
  default:
    return -1.0;
  }
}

// A complex answer to a parameter ask (a current in AC output): kind 3 with
// the real and imaginary parts in the value's two payload words, as the
// readbacks read it.
#pragma once

#include <cstring>

#include "Ckt/device/IFparamValue.h"

inline constexpr std::int32_t kComplexAnswerKind = 3;

inline void setComplexAnswer(IFparamValue* out, double re, double im) {
  out->kind = kComplexAnswerKind;
  std::memcpy(&out->payload.words[0], &re, sizeof re);
  std::memcpy(&out->payload.words[1], &im, sizeof im);
}

// Description of one output signal of an analysis's result group.
#pragma once

#include <cstdint>

#include "platform/support/YString.h"

enum SigValueType : std::int32_t { SigVoltage = 2, SigCurrent = 3 };

struct SigInfo {
  YString name;
  std::uint8_t internal = 0;
  std::uint8_t hidden = 0;
  std::int32_t valueType = SigVoltage;
};

// The label of one division (sweep step) of a result group: the swept
// quantity's name, its value at the step, its physical type and a text label.
#pragma once

#include <cstdint>

#include "platform/support/YString.h"

struct DivisionData {
  DivisionData() = default;
  DivisionData(YString divisionName, double divisionValue, std::int32_t divisionPhysType, YString divisionLabel)
      : name(std::move(divisionName)), value(divisionValue), physType(divisionPhysType),
        label(std::move(divisionLabel)) {}

  YString name;
  double value = 0.0;
  std::int32_t physType = 0;
  YString label;
};

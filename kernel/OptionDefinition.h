// The descriptor of one simulator option: a parameter descriptor followed by
// the three bytes that decide how listings and the changed-options list treat it.
#pragma once

#include <cstdint>

#include "kernel/device/IFparamInfo.h"

struct OptionDefinition : IFparamInfo {
  std::uint8_t skipInChangedList; // left out of the changed-options list
  std::uint8_t hidden;            // neither found by name nor listed
  std::uint8_t listed;            // shown without the include-undocumented switch

  // Defaults by single type bits (not the masked kind tests): the text of a
  // string option, else null.
  const char* getDefaultString() const;
  bool getDefaultBool() const;
  int getDefaultInt() const;
  double getDefaultNumber() const;
};

// String defaults are text references kept in the descriptor's 8-byte default.
const char* optionDefaultText(const IFparamInfo& info);
void setOptionDefaultText(IFparamInfo& info, const char* text);

// Small helpers for writing a device's parameter tables as data: identifiers
// that are field positions, and real defaults.
#pragma once

#include <cstddef>

#include "kernel/device/IFparamInfo.h"

constexpr int paramFieldId(std::size_t offset) { return static_cast<int>(offset); }
constexpr IFparamDefault realDefault(double value) { return IFparamDefault::ofReal(value); }

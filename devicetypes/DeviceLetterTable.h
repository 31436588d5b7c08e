// Device letters: one row per letter A to Z with its line kind, terminal
// counts and model rules, and the lookups between letters and line kinds. The
// rows are process-wide; a row's largest terminal count grows when a device
// with more terminals is registered under its letter.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "devicetypes/LineKind.h"
#include "platform/support/YString.h"

struct DeviceLetterRow {
  LineKind kind;
  std::atomic<std::int32_t> maxTerminals; // -1: any number
  std::int32_t minTerminals;              // -1: any number
  bool acceptsModel;        // the token after the nodes may name a model
  bool requiresModel;       // it must name a model
  bool valueDefaultsToZero; // a missing value reads as 0
};

// One row per letter, A to Z.
extern std::array<DeviceLetterRow, 26> DeviceLetterTable;

// The line kind of code-model devices and of the letter 0.
inline constexpr LineKind defaultCodeModelKind = lkDeviceA;

// '\0' gives defaultCodeModelKind, '!' lkDeviceU, a letter of either case its
// row's kind, any other character lkNonLetter.
LineKind lineKindFromLetter(int letter);
// The lower-case letter of the first row, A to Z, of that kind; 0 when none.
char letterOfLineKind(std::int32_t kind);
// The row of a line kind, searched from Z down to A; null when none.
const DeviceLetterRow* findDeviceLetterRow(std::int32_t kind);
// The row's letter, upper case; 0 for a row not in the table.
char deviceLetterOf(const DeviceLetterRow* row);
// The lower-case letter of the code-model line kind: "a".
YString getDefaultDeviceLetter();
// Raises the largest terminal count of the first row, A to Z, of that kind to
// `terminalCount`; rows of any terminal count and unknown kinds stay as they are.
void growLetterMaxTerminals(std::int32_t kind, std::int32_t terminalCount);

// Device letters: the line kind of each letter, its terminal counts and its
// model rules, and the lookups that map first characters to line kinds.
#pragma once

#include <array>
#include <cstdint>

#include "Ri/Line/LineKind.h"
#include "platform/kelvar/YString.h"

struct DeviceLetterRow {
  LineKind kind;
  std::int32_t maxTerminals; // -1: found from the line
  std::int32_t minTerminals; // -1: found from the line
  bool acceptsModel;
  bool requiresModel; // a model name may then start with a digit
  bool valueDefaultsToZero;
};

// One row per letter, A to Z.
inline constexpr std::array<DeviceLetterRow, 26> DeviceLetterTable = {{
    {lkDeviceA, -1, -1, true, true, false},  {lkDeviceB, 2, 2, false, false, false},
    {lkDeviceC, 2, 2, true, false, false},   {lkDeviceD, 2, 2, true, true, false},
    {lkDeviceE, 4, 4, false, false, false},  {lkDeviceF, 2, 2, false, false, false},
    {lkDeviceG, 4, 4, false, false, false},  {lkDeviceH, 2, 2, false, false, false},
    {lkDeviceI, 2, 2, false, false, true},   {lkDeviceJ, 3, 3, true, true, false},
    {lkDeviceK, 0, 0, false, false, false},  {lkDeviceL, 2, 2, true, false, false},
    {lkDeviceM, 4, 4, true, true, false},    {lkDeviceN, -1, -1, true, true, false},
    {lkDeviceO, 4, 4, true, true, false},    {lkDeviceP, -1, -1, true, true, false},
    {lkDeviceQ, 4, 3, true, true, false},    {lkDeviceR, 2, 2, true, false, false},
    {lkDeviceS, 4, 4, true, true, false},    {lkDeviceT, 4, 4, false, false, false},
    {lkDeviceU, -1, -1, true, true, false},  {lkDeviceV, 2, 2, false, false, true},
    {lkDeviceW, -1, -1, true, true, false},  {lkDeviceX, -1, -1, false, false, false},
    {lkDeviceY, -1, -1, true, true, false},  {lkDeviceZ, 3, 3, true, true, false},
}};

// The end of the text ('\0') gives lkDeviceA, '!' lkDeviceU, a letter of
// either case its row's kind, any other character lkNonLetter.
LineKind lineKindFromLetter(char first);
// The row of a line kind, searched from Z down to A; null when none.
const DeviceLetterRow* findDeviceLetterRow(std::int32_t kind);
// The row's letter, upper case; 0 for a row not in the table.
char deviceLetterOf(const DeviceLetterRow* row);
// The lower-case letter of the code-model line kind: "a".
YString getDefaultDeviceLetter();

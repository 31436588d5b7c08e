// The device-letter rows and the lookups between letters and line kinds.
#include "devicetypes/DeviceLetterTable.h"

#include <cctype>

// Holds the fixed table of letters and converts between letters, line kinds and rows. A row's
// position is its letter, so rows must stay in A to Z order. The largest terminal count comes
// before the smallest: Q's "4, 3" means three or four terminals. Only the largest count is atomic,
// as growLetterMaxTerminals may raise it while other threads read.
std::array<DeviceLetterRow, 26> DeviceLetterTable = {{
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

LineKind lineKindFromLetter(int letter) {
  if (letter == 0)
    return defaultCodeModelKind;
  if (letter == '!')
    return lkDeviceU;
  // The range test keeps std::isalpha within its valid input and the index within the 26 rows: 'q'
  // becomes 'Q' - 'A' = 16.
  if (letter > 0 && letter < 0x80 && std::isalpha(letter))
    return DeviceLetterTable[static_cast<std::size_t>(std::toupper(letter) - 'A')].kind;
  return lkNonLetter;
}

char letterOfLineKind(std::int32_t kind) {
  for (std::size_t i = 0; i < DeviceLetterTable.size(); ++i)
    if (DeviceLetterTable[i].kind == kind)
      return static_cast<char>('a' + i);
  return 0;
}

const DeviceLetterRow* findDeviceLetterRow(std::int32_t kind) {
  for (auto row = DeviceLetterTable.rbegin(); row != DeviceLetterTable.rend(); ++row)
    if (row->kind == kind)
      return &*row;
  return nullptr;
}

char deviceLetterOf(const DeviceLetterRow* row) {
  // Rows are matched by address, so the pointer must lead into the table itself.
  for (std::size_t i = 0; i < DeviceLetterTable.size(); ++i)
    if (row == &DeviceLetterTable[i])
      return static_cast<char>('A' + i);
  return 0;
}

YString getDefaultDeviceLetter() { return YString(std::string(1, letterOfLineKind(defaultCodeModelKind))); }

void growLetterMaxTerminals(std::int32_t kind, std::int32_t terminalCount) {
  for (DeviceLetterRow& row : DeviceLetterTable) {
    if (row.kind != kind)
      continue;
    std::int32_t current = row.maxTerminals.load();
    // A failed exchange reloads `current`, and the conditions are tested again. When raising 4 to
    // 5, a 6 stored meanwhile by another thread ends the loop and stays.
    while (current != -1 && terminalCount > current && !row.maxTerminals.compare_exchange_weak(current, terminalCount)) {
    }
    return;
  }
}

// Lookups in the device-letter table.
#include "Ri/Line/DeviceLetterTable.h"

#include <cctype>

LineKind lineKindFromLetter(char first) {
  if (first == '\0')
    return lkDeviceA;
  if (first == '!')
    return lkDeviceU;
  // The unsigned cast keeps isalpha defined for negative chars, and the 0x80 limit keeps locale
  // letters from indexing outside the table; 'r' gives index 17.
  const unsigned char c = static_cast<unsigned char>(first);
  if (c < 0x80 && std::isalpha(c))
    return DeviceLetterTable[static_cast<std::size_t>(std::toupper(c) - 'A')].kind;
  return lkNonLetter;
}

const DeviceLetterRow* findDeviceLetterRow(std::int32_t kind) {
  // Searched from the end, so the last letter wins when several share a kind.
  for (auto row = DeviceLetterTable.rbegin(); row != DeviceLetterTable.rend(); ++row)
    if (row->kind == kind)
      return &*row;
  return nullptr;
}

// Compares addresses, so a copied row, like null, yields 0.
char deviceLetterOf(const DeviceLetterRow* row) {
  for (std::size_t i = 0; i < DeviceLetterTable.size(); ++i)
    if (row == &DeviceLetterTable[i])
      return static_cast<char>('A' + i);
  return 0;
}

YString getDefaultDeviceLetter() {
  const char letter = deviceLetterOf(findDeviceLetterRow(lkDeviceA));
  return YString(std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(letter)))));
}

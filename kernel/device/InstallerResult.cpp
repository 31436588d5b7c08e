// Texts of the installer result codes.
#include "kernel/device/InstallerResult.h"

namespace {

// Turns an installer result code into a fixed message by scanning a constant table of code and
// text pairs.
struct ResultText {
  int code;
  const char* text;
};

// Rows are matched by their code, not their position, so their order is free; 9 and 10 have no row
// and get the fallback text.
constexpr ResultText kResultTexts[] = {
    {INSTALL_OK, ""},
    {INSTALL_LETTER_REMAP, "Device mapping failed: letter remap not allowed for one or more model type names"},
    {INSTALL_TYPE_NAME_UNUSABLE, "Device mapping failed: model type name can't be used for one or more devices"},
    {INSTALL_REMAP_TERMINALS, "Device mapping failed: letter remap not allowed for one or more model type names "
                              "because of terminal count incompatibility"},
    {INSTALL_NAME_USED, "At least one device name in the library is already used"},
    {INSTALL_BAD_INTERFACE, "Bad device interface"},
    {INSTALL_NO_DEVICES, "No devices found in the library"},
    {INSTALL_ALREADY_LOADED, "Library already loaded"},
    {INSTALL_NOT_LOADED, "Unload failed: library not loaded"},
    {INSTALL_CANNOT_OPEN, "Cannot open library"},
};

} // namespace

const char* installerResultText(int code) {
  for (const ResultText& r : kResultTexts)
    if (r.code == code)
      return r.text;
  // Every path returns a string literal, so the result is never null and must not be freed.
  return "Unexpected error";
}

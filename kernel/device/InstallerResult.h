// Result codes of device installation and loading, with their texts.
#pragma once

enum InstallerResult : int {
  INSTALL_OK = 0,
  INSTALL_LETTER_REMAP = 1,
  INSTALL_TYPE_NAME_UNUSABLE = 2,
  INSTALL_REMAP_TERMINALS = 3,
  INSTALL_NAME_USED = 4,
  INSTALL_BAD_INTERFACE = 5,
  INSTALL_NO_DEVICES = 6,
  INSTALL_ALREADY_LOADED = 7,
  INSTALL_NOT_LOADED = 8,
  INSTALL_UNSUPPORTED = 9,
  INSTALL_UNEXPECTED_MAP_RESULT = 10,
  INSTALL_CANNOT_OPEN = 11,
};

// The text of a result code; "" for 0 and "Unexpected error" for unknown codes.
const char* installerResultText(int code);

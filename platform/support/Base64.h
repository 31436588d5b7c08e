// Base64 (RFC 4648, with "=" padding) of the bytes of doubles, as the
// parameter log writes its values: eight bytes in memory order give twelve
// characters ending in one "=".
#pragma once

#include "platform/support/YString.h"

YString sp_EncodeBase64Double(double value);
// False (and `value` untouched) unless the text is the twelve-character form
// of a double.
bool sp_DecodeBase64Double(std::string_view text, double* value);

// The status window's option, defined in the program so that every run knows
// it, whether or not the window is loaded.
#include "platform/support/UserOptions.h"

namespace {
const MakeOption kResizeMode("SimStatusResizeMode", UserOptionType::String, "Fixed", 0, true);
} // namespace

// Console lines on standard output.
#include "platform/support/ConsoleLine.h"

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

// The line being composed on the terminal.
thread_local std::string consoleLine;

} // namespace

void sp_WriteConsoleLine(const char* text, int column) {
  const std::size_t at = static_cast<std::size_t>(column > 0 ? column : 0);
  std::string piece(text ? text : "");
  if (!isatty(fileno(stdout))) {
    std::printf("%s%s\n", std::string(at, ' ').c_str(), piece.c_str());
    return;
  }
  // Column zero starts a new line; text at later columns is laid over what is kept from earlier
  // calls.
  if (at == 0)
    consoleLine.clear();
  if (consoleLine.size() < at)
    consoleLine.append(at - consoleLine.size(), ' ');
  // Overwrites only what the piece covers and grows the line when it is longer: "XY" at column 2
  // turns "abcdef" into "abXYef".
  consoleLine.replace(at, std::min(piece.size(), consoleLine.size() - at), piece);
  std::printf("\r%s", consoleLine.c_str());
  // Without a newline the text could otherwise stay in the buffer.
  std::fflush(stdout);
}

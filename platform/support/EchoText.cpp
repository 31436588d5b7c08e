// Quoting of netlist text in messages.
#include "platform/support/EchoText.h"

#include <cstdio>

namespace {

bool isControlByte(char c) {
  // Where char is signed, bytes from 0x80 up would be negative and count as below 0x20; as
  // unsigned they are not, so UTF-8 text comes through unescaped.
  const auto byte = static_cast<unsigned char>(c);
  return (byte < 0x20 && c != '\t') || byte == 0x7f;
}

// The text with its control bytes escaped, cut to `limit` bytes.
std::string escapedAndCut(std::string_view text, std::size_t limit) {
  // The limit counts bytes of the source, not of the result: 200 control bytes pass a limit of 200
  // and come out as 800 characters.
  const std::string_view shown = text.substr(0, limit);
  std::string echo;
  echo.reserve(shown.size());
  for (const char c : shown) {
    if (!isControlByte(c)) {
      echo += c;
      continue;
    }
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
    echo += escaped;
  }
  if (shown.size() < text.size())
    echo += " ... (" + std::to_string(text.size()) + " bytes)";
  return echo;
}

} // namespace

std::string sp_EchoText(std::string_view text) { return escapedAndCut(text, kEchoTextLimit); }

std::string sp_EchoMessage(std::string_view message) {
  std::string echo;
  for (std::size_t start = 0;;) {
    const std::size_t end = message.find('\n', start);
    // Splitting at newlines first keeps them from being escaped as control bytes; a message ending
    // in one yields a last empty piece, so that newline survives.
    echo += escapedAndCut(message.substr(start, end == std::string_view::npos ? end : end - start), kEchoLineLimit);
    if (end == std::string_view::npos)
      return echo;
    echo += '\n';
    start = end + 1;
  }
}

std::size_t sp_FindControlByte(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i)
    if (isControlByte(text[i]))
      return i;
  return std::string_view::npos;
}

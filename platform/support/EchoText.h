// Netlist text quoted in a message: control bytes shown escaped, so a
// message never carries a byte that moves the cursor or hides text, and a
// long text cut, so a huge value does not flood the output.
#pragma once

#include <string>
#include <string_view>

// Texts longer than this are cut to it in messages.
inline constexpr std::size_t kEchoTextLimit = 200;
// Lines of a message longer than this are cut to it.
inline constexpr std::size_t kEchoLineLimit = 1000;

// The text with each control byte (other than tab) and DEL as "\xNN"; a text
// longer than kEchoTextLimit is cut there and ends in " ... (N bytes)".
std::string sp_EchoText(std::string_view text);
// A message as it is kept and shown: in each of its lines every control byte
// (other than tab) escaped, and a line longer than kEchoLineLimit cut there,
// ending in " ... (N bytes)".
std::string sp_EchoMessage(std::string_view message);
// The first control byte (other than tab) or DEL of the text; npos when none.
std::size_t sp_FindControlByte(std::string_view text);

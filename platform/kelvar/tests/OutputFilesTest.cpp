// Netlist text quoted in messages.
#include <gtest/gtest.h>

#include <string>

#include "platform/kelvar/EchoText.h"

namespace output_files_test {

TEST(EchoText, ControlBytesEscapedAndLongTextsCut) {
  struct Case {
    std::string text;
    std::string echo;
  };
  // A tab passes unchanged, while the other control bytes and 0x7F become \x with two uppercase
  // hex digits. The 201 in the last row holds only while kEchoTextLimit is 200.
  const Case cases[] = {
      {"in", "in"},
      {std::string("in\b"), "in\\x08"},
      {"a\tb", "a\tb"},
      {std::string("\x1b[2J\x7f", 5), "\\x1B[2J\\x7F"},
      {"line\nnext", "line\\x0Anext"},
      {std::string(kEchoTextLimit, 'x'), std::string(kEchoTextLimit, 'x')},
      {std::string(kEchoTextLimit + 1, 'x'), std::string(kEchoTextLimit, 'x') + " ... (201 bytes)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(sp_EchoText(c.text), c.echo) << c.echo;
  EXPECT_EQ(sp_FindControlByte("in\bx"), 2u);
  EXPECT_EQ(sp_FindControlByte("in\tx"), std::string_view::npos);
}

TEST(EchoText, MessagesKeepTheirLinesEachCut) {
  const std::string longLine(5000, 'v');
  // The first line has 17 bytes up to the quote, 5000 of 'v' and a closing quote, 5018 in all. The
  // kept part includes those 17 bytes, hence the subtraction below.
  const std::string message = "Cannot evaluate '" + longLine + "'\nUnknown \x01 name";
  EXPECT_EQ(sp_EchoMessage(message),
            "Cannot evaluate '" + longLine.substr(0, kEchoLineLimit - 17) + " ... (5018 bytes)\nUnknown \\x01 name");
  EXPECT_EQ(sp_EchoMessage("one\ntwo\n"), "one\ntwo\n");
}

} // namespace output_files_test

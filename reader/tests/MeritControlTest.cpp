// The .MERIT control line: a name and an expression, which quotes or braces
// keep whole; a line without expression only warns.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reader/tests/support/CircuitRecord.h"
#include "reader/tests/support/DeckFixture.h"

namespace merit_control_test {

// Runs small decks through the reader and checks what the merit lines hand to a recording circuit
// and which warnings they leave behind. The deck text is read and finished first, then entered
// into circ, and only after that are the recorded calls and the line messages compared.
class MeritControl : public DeckFixture {
protected:
  std::vector<std::string> messages() {
    std::vector<std::string> out;
    for (const NetlistLine* line : deck.listedLines)
      if (!line->messages.isEmpty())
        out.push_back(line->text.str() + " | " + line->messages.str());
    return out;
  }

  CircuitRecord record;
  // Takes record.circuit, so it must stay declared after record: members are constructed in
  // declaration order.
  RecordingCirc circ{entry.log, record.circuit};
};

TEST_F(MeritControl, NamesAndExpressions) {
  readAndFinish("t\n.merit gain {v(out, ref) / 2}\n.MERIT Gain \"Mag(v(a)) + 1\"\n.merit offset='v(b)'\n"
                ".merit noexpr\n.merit empty {}\n.sensmeas m {1, 2}\n");
  deck.enter(circ, nullptr, YString());
  EXPECT_EQ(calls("merit:"), (std::vector<std::string>{"gain v(out, ref) / 2", "Gain Mag(v(a)) + 1",
                                                         "offset v(b)", "m 1, 2"}));
  EXPECT_EQ(messages(), (std::vector<std::string>{
                            ".merit noexpr | *** Warning *** No expression specified for .MERIT control noexpr",
                            ".merit empty {} | *** Warning *** No expression specified for .MERIT control empty"}));
}

} // namespace merit_control_test

// "RestartTran" that cannot restart says why and fails, through the
// channel: the last analysis not a transient, or a new stop time not later
// than where the transient stopped. After a build that failed there is
// nothing to restart and nothing is said.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "program/tests/FakeFrontEnd.h"

namespace restart_tran_answers_test {

using fake_front_end::FakeFrontEnd;

TEST(RestartTranAnswers, ARestartThatCannotBeDoneSaysWhy) {
  const struct {
    const char* name;
    const char* netlist;
    const char* run;     // switches of the run before the netlist
    int runReply;
    const char* restart; // the stop time
    int reply;
    const char* text; // the front end's texts after the restart begin with it
  } cases[] = {
      {"operating point", "Divider\nV1 in 0 1\nR1 in out 1k\nR2 out 0 1k\n.op\n.end\n", "", 1, "2m", 2,
       "Cannot restart: the last analysis was not a transient\n"},
      {"transient before an operating point",
       "RC\nV1 in 0 PULSE(0 1 0 1n 1n 1 2)\nR1 in out 1k\nC1 out 0 1u\n.tran 20u 1m\n.op\n.end\n", "", 1, "2m", 2,
       "Cannot restart: the last analysis was not a transient\n"},
      {"stop time reached", "RC\nV1 in 0 PULSE(0 1 0 1n 1n 1 2)\nR1 in out 1k\nC1 out 0 1u\n.tran 20u 1m\n.end\n", "",
       1, "1m", 2, "Cannot restart the transient: the new stop time 1m is not later than 1m, where it stopped\n"},
      {"stop time before the pause",
       "RC\nV1 in 0 PULSE(0 1 0 1n 1n 1 2)\nR1 in out 1k\nC1 out 0 1u\n.tran 20u 2m\n.end\n", "/pauseAt 1m ", 1,
       "500u", 2, "Cannot restart the transient: the new stop time 500u is not later than 1"},
      {"failed build", "Broken\nV1 in 0 1\nD1 in 0 nosuchmodel\n.tran 20u 1m\n.end\n", "", 2, "2m", 1, ""},
  };
  FakeFrontEnd frontEnd({"/gui", "2"});
  ASSERT_EQ(frontEnd.command("_OptionsInitialised"), 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string netlist = ::testing::TempDir() + "restart-" + fake_front_end::uniqueIdent() + ".cir";
    std::ofstream(netlist) << c.netlist;
    ASSERT_EQ(frontEnd.command(std::string("Run /local /nolist ") + c.run + netlist), c.runReply)
        << frontEnd.allTexts();
    const std::size_t before = frontEnd.texts().size();
    EXPECT_EQ(frontEnd.command(std::string("RestartTran ") + c.restart), c.reply);
    std::string said;
    for (std::size_t i = before; i < frontEnd.texts().size(); ++i)
      said += frontEnd.texts()[i];
    if (*c.text) {
      EXPECT_EQ(said.rfind(c.text, 0), 0u) << said;
    } else {
      EXPECT_EQ(said, "");
    }
    std::remove(netlist.c_str());
  }
  EXPECT_EQ(frontEnd.closeAndWait(), 0);
}

} // namespace restart_tran_answers_test

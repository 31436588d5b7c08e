// Netlists with logic blocks run in parallel through the script function
// "Run": each run compiles its own definitions and keeps its own registers
// (the instances of both are named alike), so each gives the result it
// gives alone.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/results/ScriptFunction.h"
#include "runcontrol/ParallelRuns.h"
#include "runcontrol/tests/support/RunFixture.h"
#include "runcontrol/tests/support/TempDataFolder.h"

namespace parallel_logic_block_runs_test {

// The file whose lock tells others that the test process lives; the rest
// of the temporary data folder is the runs' data.
bool isLiveFile(const std::filesystem::path& path) { return path.filename().string().ends_with("-live"); }

// A counter of the rising clock edges adding `step` at each, on a DAC.
std::string counter(const char* title, int step) {
  return std::string(title) +
         "\nV1 clk 0 PULSE(0 1 5n 0.1n 0.1n 10n 20n)\n"
         "A1 clk c adc\n"
         "A2 [c] [q0 q1 q2] cnt\n"
         "A3 q0 a0 dac\nA4 q1 a1 dac\nA5 q2 a2 dac\n"
         "R0 a0 0 1meg\nR1 a1 0 1meg\nR2 a2 0 1meg\n"
         ".model adc adc_bridge in_low=0.5 in_high=0.5 rise_delay=1n fall_delay=1n\n"
         ".model cnt d_logic_block def=\"port q out[0:2]; edge (clock=in[0], delay=1n) n; n = n + " +
         std::to_string(step) +
         "; q = n;\"\n"
         ".model dac dac_bridge out_low=0 out_high=1 g_pullup=1000 g_pulldown=1000 knee_high=-1 knee_low=6\n"
         ".tran 1n 200n\n";
}

class ParallelLogicBlockRuns : public RunFixture {
protected:
  // Runs the netlists with "Run"; the data files by the title of their netlist.
  std::map<std::string, RawFileContents> run(const std::vector<std::string>& netlists, const std::string& tag) {
    const std::string folder = files.path(tag);
    {
      TempDataFolder temp(folder);
      FuncResult result;
      EXPECT_EQ(ost_CallFunction("Run", {ScriptValue::text(netlists)}, result,
                                 YRef<MessageHandler>::unowned(&messages), ScpParseContext{}),
                FUNC_OK);
    }
    std::map<std::string, RawFileContents> byTitle;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      if (isLiveFile(entry.path()))
        continue;
      RawFileContents raw;
      EXPECT_TRUE(readRawFile(entry.path().string(), raw)) << entry.path();
      byTitle[raw.title] = raw;
    }
    return byTitle;
  }
};

TEST_F(ParallelLogicBlockRuns, EachRunCountsWithItsOwnDefinition) {
  const std::string ones = files.write("ones.cir", counter("ones", 1));
  const std::string threes = files.write("threes.cir", counter("threes", 3));
  std::map<std::string, RawFileContents> alone = run({ones}, "alone-ones");
  alone.merge(run({threes}, "alone-threes"));
  ASSERT_EQ(alone.size(), 2u) << messages.text();
  // After five edges (the last at 86.05 ns, outputs settled by 90 ns): 5 and 15, in three bits.
  for (const auto& [title, count] : std::map<std::string, int>{{"ones", 5}, {"threes", 15 % 8}}) {
    const RawFileContents& raw = alone.at(title);
    const std::vector<double>& time = raw.values[0]; // the scale
    std::size_t n = 0;
    while (n < time.size() && time[n] < 95e-9)
      ++n;
    ASSERT_LT(n, time.size());
    for (int bit = 0; bit < 3; ++bit)
      EXPECT_NEAR(raw["a" + std::to_string(bit)][n], (count >> bit) & 1, 1e-5) << title << " bit " << bit;
  }
  for (int round = 0; round < 3; ++round) {
    const std::map<std::string, RawFileContents> together = run({ones, threes}, "together" + std::to_string(round));
    ASSERT_EQ(together.size(), 2u) << messages.text();
    for (const auto& [title, raw] : together)
      for (const char* node : {"a0", "a1", "a2"})
        EXPECT_EQ(raw[node], alone.at(title)[node]) << title << " " << node;
  }
}

} // namespace parallel_logic_block_runs_test

// Temporary data of a run killed by a signal: the signal's handler removes
// the run's data file, and what the writer made beside it, before the
// process ends.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/support/tests/ScopedEnv.h"
#include "program/tests/FakeFrontEnd.h"

namespace temp_data_test {

namespace fs = std::filesystem;

std::vector<fs::path> filesIn(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error))
    files.push_back(entry.path());
  return files;
}

TEST(TempData, ARunEndedBySignalRemovesItsDataFile) {
  const fs::path base = fs::path(::testing::TempDir()) / ("temp-data-" + fake_front_end::uniqueIdent());
  fs::create_directories(base / "config");
  // The program inherits these: its temporary data goes below `base`.
  const ScopedEnv tmpdir("TMPDIR", base.c_str());
  const ScopedEnv configHome("XDG_CONFIG_HOME", (base / "config").c_str());
  const fs::path netlist = base / "long.cir";
  std::ofstream(netlist) << "A transient long enough to be stopped\nV1 in 0 sin(0 1 1k)\nR1 in out 1k\n"
                            "C1 out 0 1u\n.tran 1u 100\n.end\n";
  const fs::path temp = base / ("QuorvaneTempData-" + std::to_string(getuid()));
  for (const int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    fake_front_end::SimProcess sim({netlist.string()});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (filesIn(temp).empty() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The data file, and while the writer has one, the file it fills beside it.
    ASSERT_FALSE(filesIn(temp).empty()) << sim.output();
    for (const fs::path& file : filesIn(temp))
      EXPECT_EQ(file.filename().string().rfind("sim" + std::to_string(sim.pid()) + "-", 0), 0u) << file;
    kill(sim.pid(), signal);
    EXPECT_EQ(sim.waitForExit(20000), 128 + signal) << sim.output();
    EXPECT_TRUE(filesIn(temp).empty()) << filesIn(temp)[0];
  }
  fs::remove_all(base);
}

} // namespace temp_data_test

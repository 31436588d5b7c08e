// The shared-memory pools that carry results to a front end: a name that is
// taken is passed over, a signal that ends the program removes its pool, and
// the start-up removes the pools of processes that are gone.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "program/tests/FakeFrontEnd.h"

namespace shared_pool_names_test {

using fake_front_end::FakeFrontEnd;

bool poolExists(const std::string& name) {
  const int fd = shm_open(name.c_str(), O_RDONLY, 0);
  if (fd >= 0)
    close(fd);
  return fd >= 0;
}

bool plant(const std::string& name) {
  const int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  if (fd >= 0)
    close(fd);
  return fd >= 0;
}

std::string stepNetlist() {
  const std::string path = ::testing::TempDir() + "pool-names-" + fake_front_end::uniqueIdent() + ".cir";
  std::ofstream(path) << "RC step\nV1 in 0 PULSE(0 1 0 1n 1n 1 2)\nR1 in out 1k\nC1 out 0 1u\n.tran 20u 5m\n.end\n";
  return path;
}

TEST(SharedPoolNames, ATakenNameIsPassedOverAndTheResultsArrive) {
  const std::string netlist = stepNetlist();
  FakeFrontEnd frontEnd({"/gui", "2"});
  // The name the program's first pool would take, planted before its run.
  const std::string planted = "/sim-" + std::to_string(frontEnd.sim->pid()) + "-1";
  ASSERT_TRUE(plant(planted));
  ASSERT_EQ(frontEnd.command("_OptionsInitialised"), 1);
  EXPECT_EQ(frontEnd.command("Run " + netlist), 1) << frontEnd.allTexts();
  ASSERT_EQ(frontEnd.links.size(), 1u);
  const fake_front_end::DataLink& link = *frontEnd.links[0];
  ASSERT_FALSE(link.names.empty());
  EXPECT_EQ(link.names[0], "Time");
  ASSERT_GT(link.values[0].size(), 50u);
  EXPECT_EQ(link.values[0].back(), 5e-3) << "the run's points up to its end";
  EXPECT_EQ(frontEnd.closeAndWait(), 0);
  EXPECT_TRUE(poolExists(planted)) << "another's pool is left alone";
  shm_unlink(planted.c_str());
  std::remove(netlist.c_str());
}

TEST(SharedPoolNames, ASignalThatEndsTheProgramRemovesItsPool) {
  const std::string netlist = stepNetlist();
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    FakeFrontEnd frontEnd({"/gui", "2"});
    ASSERT_EQ(frontEnd.command("_OptionsInitialised"), 1);
    // A paused run holds its pool.
    frontEnd.command("Run /pauseAt 2m " + netlist);
    ASSERT_EQ(frontEnd.links.size(), 1u);
    ASSERT_TRUE(frontEnd.links[0]->pool);
    const std::string name = frontEnd.links[0]->pool->name().str();
    ASSERT_TRUE(poolExists(name));
    kill(frontEnd.sim->pid(), signal);
    EXPECT_EQ(frontEnd.sim->waitForExit(20000), 128 + signal);
    EXPECT_FALSE(poolExists(name));
    shm_unlink(name.c_str());
  }
  std::remove(netlist.c_str());
}

TEST(SharedPoolNames, TheStartUpRemovesThePoolsOfProcessesThatAreGone) {
  const pid_t gone = fork();
  if (gone == 0)
    _exit(0);
  ASSERT_GT(gone, 0);
  waitpid(gone, nullptr, 0);
  const std::string orphan = "/sim-" + std::to_string(gone) + "-1";
  const std::string alive = "/sim-" + std::to_string(getpid()) + "-" + fake_front_end::uniqueIdent();
  // A pool of the gone id whose lock this test holds: its maker lives in
  // another PID namespace, where the id is another process's.
  const std::string locked = "/sim-" + std::to_string(gone) + "-" + fake_front_end::uniqueIdent();
  ASSERT_TRUE(plant(orphan));
  ASSERT_TRUE(plant(alive));
  const int lockHolder = shm_open(locked.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(lockHolder, 0);
  struct flock lock{};
  lock.l_type = F_WRLCK;
  ASSERT_EQ(fcntl(lockHolder, F_OFD_SETLK, &lock), 0);
  FakeFrontEnd frontEnd({"/gui", "2"});
  ASSERT_EQ(frontEnd.command("_OptionsInitialised"), 1);
  EXPECT_FALSE(poolExists(orphan));
  EXPECT_TRUE(poolExists(alive));
  EXPECT_TRUE(poolExists(locked));
  EXPECT_EQ(frontEnd.closeAndWait(), 0);
  close(lockHolder);
  shm_unlink(orphan.c_str());
  shm_unlink(alive.c_str());
  shm_unlink(locked.c_str());
}

} // namespace shared_pool_names_test

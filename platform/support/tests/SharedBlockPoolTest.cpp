// A shared-memory pool that cannot be made says why and leaves nothing behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "platform/support/SharedBlockPool.h"

namespace shared_block_pool_test {

TEST(SharedBlockPool, APoolThatDoesNotFitNamesTheCauseAndIsRemoved) {
  // A petabyte: more than any shared-memory folder holds.
  const SharedBlockPool pool(1024, std::size_t(1) << 40);
  ASSERT_FALSE(pool.valid());
  const std::string error = pool.error().str();
  EXPECT_EQ(error.find("cannot reserve "), 0u) << error;
  EXPECT_NE(error.find(" bytes of shared memory for '/sim-" + std::to_string(getpid()) + "-"), std::string::npos)
      << error;
  const std::size_t nameAt = error.find('\'') + 1;
  const std::string name = error.substr(nameAt, error.find('\'', nameAt) - nameAt);
  const int fd = shm_open(name.c_str(), O_RDONLY, 0);
  EXPECT_LT(fd, 0) << name << " was left behind";
  if (fd >= 0)
    close(fd);
}

} // namespace shared_block_pool_test

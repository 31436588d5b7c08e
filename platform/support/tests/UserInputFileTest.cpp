// Named input files: regular files only, and reading bounded.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/support/UserInputFile.h"

namespace user_input_file_test {

namespace fs = std::filesystem;

std::string readAll(std::FILE* file) {
  std::string text;
  for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file))
    text += static_cast<char>(c);
  return text;
}

class UserInputFiles : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = testing::TempDir() + "user-input-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
  }
  void TearDown() override { fs::remove_all(folder); }

  fs::path folder;
};

TEST_F(UserInputFiles, RegularFileReadsWhole) {
  const fs::path path = folder / "in.txt";
  std::ofstream(path) << "0 1\n2 3\n";
  UserInputFile in(path.c_str(), "test file");
  ASSERT_NE(in.file(), nullptr) << in.cause();
  EXPECT_EQ(readAll(in.file()), "0 1\n2 3\n");
  EXPECT_FALSE(in.overLimit());
}

TEST_F(UserInputFiles, RefusesWhatIsNoRegularFile) {
  ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
  struct Case {
    fs::path path;
    const char* cause;
  };
  const Case cases[] = {{folder, "it is a folder"},
                        {folder / "pipe", "it is not a regular file"},
                        {folder / "missing", "No such file or directory"},
                        {"", "no file name given"}};
  for (const Case& c : cases) {
    UserInputFile in(c.path.c_str(), "test file");
    EXPECT_EQ(in.file(), nullptr) << c.path;
    EXPECT_EQ(in.cause(), c.cause) << c.path;
  }
}

TEST_F(UserInputFiles, RefusesCharacterDevices) {
  // A zero device of the test's own, which reads without end.
  const fs::path zero = folder / "zero";
  if (::mknod(zero.c_str(), S_IFCHR | 0666, makedev(1, 5)) != 0)
    GTEST_SKIP() << "making a device needs root";
  UserInputFile in(zero.c_str(), "test file");
  EXPECT_EQ(in.file(), nullptr);
  EXPECT_EQ(in.cause(), "it is not a regular file");
}

TEST_F(UserInputFiles, BoundsWhatIsRead) {
  // Larger than the limit when opened: refused without reading (a sparse file).
  const fs::path large = folder / "large";
  std::ofstream(large).close();
  fs::resize_file(large, (std::uint64_t{1} << 30) + 1);
  UserInputFile refused(large.c_str(), "test file");
  EXPECT_EQ(refused.file(), nullptr);
  EXPECT_EQ(refused.cause(), "it is larger than 1 GB");

  // Exactly the limit reads whole.
  const fs::path exact = folder / "exact";
  std::ofstream(exact) << "12345678";
  UserInputFile whole(exact.c_str(), "test file", 8);
  ASSERT_NE(whole.file(), nullptr);
  EXPECT_EQ(readAll(whole.file()), "12345678");
  EXPECT_FALSE(whole.overLimit());

  // Grown past the limit after opening (as files that report no size read
  // on): reading stops at the limit and says so.
  const fs::path growing = folder / "growing";
  std::ofstream(growing) << "1234";
  UserInputFile bounded(growing.c_str(), "test file", 8);
  ASSERT_NE(bounded.file(), nullptr);
  std::ofstream(growing, std::ios::app) << "5678901234";
  EXPECT_EQ(readAll(bounded.file()), "12345678");
  EXPECT_TRUE(bounded.overLimit());
  EXPECT_TRUE(std::ferror(bounded.file()));
  EXPECT_EQ(bounded.cause(), "it is larger than 8 bytes");
}

} // namespace user_input_file_test

// Files opened for scripts: numbered from 1, appended to or written by the
// mode's letters, closed once.
#include "platform/commands/ScpUserFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace scp_user_files_test {

std::string readWhole(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(ScpUserFiles, OpenWriteAndClose) {
  const std::string path = ::testing::TempDir() + "scp_user_file.txt";
  {
    std::ofstream start(path);
    start << "first\n";
  }
  // The rows build on one another: each `after` is the whole file once that row's text is written,
  // so their order matters. The "w" row comes last because it empties the file first.
  const struct {
    const char* mode;
    const char* written;
    const char* after;
  } cases[] = {
      {"aN", "appended\n", "first\nappended\n"},
      {"a", "more\n", "first\nappended\nmore\n"},
      {"w", "new\n", "new\n"},
  };
  int previous = 0;
  for (const auto& c : cases) {
    const int number = scp_OpenUserFile(path.c_str(), c.mode);
    // With `previous` starting at 0 the first number must be at least 1, and later ones must keep
    // rising although the earlier files are closed by then.
    ASSERT_GT(number, previous) << c.mode;
    previous = number;
    std::FILE* file = scp_GetUserFile(number);
    ASSERT_NE(file, nullptr);
    std::fputs(c.written, file);
    EXPECT_TRUE(scp_CloseUserFile(number));
    EXPECT_FALSE(scp_CloseUserFile(number)) << "closed once";
    EXPECT_EQ(scp_GetUserFile(number), nullptr);
    // Read only after the close, because stdio may hold the text in its buffer until then.
    EXPECT_EQ(readWhole(path), c.after) << c.mode;
  }
  EXPECT_EQ(scp_OpenUserFile((path + ".missing/x").c_str(), "r"), 0);
  EXPECT_EQ(scp_OpenUserFile("", "a"), 0);
  EXPECT_EQ(scp_OpenUserFile(nullptr, "a"), 0);
  std::remove(path.c_str());
}

} // namespace scp_user_files_test

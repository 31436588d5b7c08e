// User options, boxed titles and embedded files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/support/BoxedText.h"
#include "platform/support/EmbeddedFile.h"
#include "platform/support/UserOptions.h"

namespace {

// Exercises three independent helpers: named user options, text boxed in stars, and files written
// for a list that owns them. These two options are constructed at file scope, before the tests
// run, and are then set and read by name without regard to case. Output meant for a FILE is
// captured in memory so that it can be compared as a string.
MakeOption testLevel("TestListingLevel", UserOptionType::Int, "1", 0, false);
MakeOption testName("TestListingName", UserOptionType::String, "", 0, false);

TEST(UserOptions, DefaultsSettingsAndTypes) {
  EXPECT_EQ(sp_GetIntOption("testlistinglevel"), 1);
  sp_SetUserOption("TESTLISTINGLEVEL", "2");
  EXPECT_EQ(sp_GetIntOption("TestListingLevel"), 2);
  // An empty text brings back the declared default, 1, rather than reading as 0.
  sp_SetUserOption("TestListingLevel", "");
  EXPECT_EQ(sp_GetIntOption("TestListingLevel"), 1);
  EXPECT_EQ(sp_GetStringOption("TestListingName"), "");
  sp_SetUserOption("TestListingName", "Verbose");
  EXPECT_EQ(sp_GetStringOption("TestListingName"), "Verbose");
  sp_SetUserOption("TestListingName", "true");
  EXPECT_TRUE(sp_GetBoolOption("TestListingName"));
  sp_SetUserOption("TestListingName", nullptr);
  EXPECT_FALSE(sp_GetBoolOption("TestListingName"));
  EXPECT_EQ(sp_GetIntOption("NoSuchUserOption"), 0);
}

// Takes a plain function pointer, so only lambdas without captures can be passed.
std::string captured(void (*write)(FILE*)) {
  char* buffer = nullptr;
  std::size_t size = 0;
  FILE* file = open_memstream(&buffer, &size);
  write(file);
  // The buffer and size are settled only by a flush or close, so closing must come before the
  // string is built. The buffer then belongs to the caller, who frees it.
  std::fclose(file);
  std::string text(buffer, size);
  std::free(buffer);
  return text;
}

TEST(BoxedText, CentredBetweenStarEdges) {
  const std::string box = captured([](FILE* f) { sp_PrintBoxedText(f, "Deck", 12); });
  // The width includes both edges: 12 leaves 10 inside, and the 4 letters of Deck get 3 spaces on
  // each side.
  EXPECT_EQ(box, "************\n*          *\n*   Deck   *\n*          *\n************\n");
  const std::string cut = captured([](FILE* f) { sp_PrintLineCentred(f, "abcdefgh", 6); });
  // A width of 6 leaves room for 4 characters, so the rest of the text is cut.
  EXPECT_EQ(cut, "*abcd*\n");
}

TEST(EmbeddedFiles, WrittenOncePerNameAndRemovedWithTheList) {
  std::string path;
  {
    // The inner scope destroys the list before the last check, while path outlives it.
    EmbeddedFileList files;
    FILE* file = files.createEmbeddedFile("data.txt", "w");
    ASSERT_NE(file, nullptr);
    std::fputs("1 2\n", file);
    std::fclose(file);
    // Names differing only in case count as the same file, and a second creation gives null.
    EXPECT_EQ(files.createEmbeddedFile("DATA.TXT", "w"), nullptr);
    path = files.findPath("Data.txt").str();
    std::ifstream in(path);
    std::stringstream content;
    content << in.rdbuf();
    EXPECT_EQ(content.str(), "1 2\n");
    FILE* escaping = files.createEmbeddedFile("../../escape", "w");
    ASSERT_NE(escaping, nullptr);
    std::fclose(escaping);
    // Equal parent folders show that the ../ parts of a name do not lead out of the list's folder.
    EXPECT_EQ(std::filesystem::path(files.findPath("../../escape").str()).parent_path(),
              std::filesystem::path(path).parent_path());
    EXPECT_EQ(files.findPath("other"), "");
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

} // namespace

// Script plug-ins: a folder's libraries loaded in name order, their scripts
// run as commands line by line, a library that is no plug-in and a script
// named like a command left out with a warning, and a script that runs
// itself stopped.
#include "platform/commands/ScpParse.h"
#include "platform/commands/ScpRegistry.h"
#include "platform/commands/ScpScriptPlugins.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> listings;

COMERROR recordListing(int argc, char** argv, YRef<MessageHandler> ref, MessageHandler&, const ScpParseContext&,
                       LexArgs*) {
  ref.release();
  std::string line;
  for (int i = 1; i < argc; ++i)
    line += (i > 1 ? " " : "") + std::string(argv[i]);
  listings.push_back(line);
  return 0;
}

ScpCommandDef listingCommand("Listing", recordListing, 8, SCP_HERE);

int run(const std::string& text, StringMessageHandler& messages) {
  std::istringstream stream(text);
  ScpParseContext context;
  context.messages = &messages;
  return scp_Parse(stream, messages, context);
}

TEST(ScpScriptPlugins, ScriptsOfAFolderBecomeCommands) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(::testing::TempDir()) / "script-plugins";
  fs::remove_all(folder);
  fs::create_directories(folder);
  fs::copy_file(TEST_SCRIPT_PLUGIN_PATH, folder / "b_scripts.so");
  // A library without the entry of a script plug-in.
  fs::copy_file(TEST_OTHER_LIBRARY_PATH, folder / "a_other.so");
  fs::copy_file(TEST_SCRIPT_PLUGIN_PATH, folder / "not_a_library.txt");

  StringMessageHandler messages;
  EXPECT_EQ(scp_LoadScriptPlugins(folder.c_str(), messages), 3);
  EXPECT_NE(messages.text().find("Script plug-in '" + (folder / "a_other.so").string() +
                                 "' not loaded: it has no entry script_Get"),
            std::string::npos)
      << messages.text();
  EXPECT_EQ(messages.text().find("not_a_library"), std::string::npos) << "only shared libraries are tried";

  messages.clear();
  EXPECT_EQ(run("listbothforms ignored words", messages), 0) << messages.text();
  EXPECT_EQ(listings, (std::vector<std::string>{"/fileName as_read.lst", "/converted /fileName converted.lst"}));

  messages.clear();
  EXPECT_EQ(run("RunsItself", messages), 1);
  EXPECT_NE(messages.text().find("Script 'RunsItself' not run: scripts nested more than 64 deep"), std::string::npos)
      << messages.text();

  // Loading again finds every name taken.
  messages.clear();
  EXPECT_EQ(scp_LoadScriptPlugins(folder.c_str(), messages), 0);
  EXPECT_NE(messages.text().find("Script 'ListBothForms' of '" + (folder / "b_scripts.so").string() +
                                 "' has the name of a command and is not loaded"),
            std::string::npos)
      << messages.text();
  EXPECT_EQ(scp_LoadScriptPlugins((folder / "missing").c_str(), messages), 0) << "a missing folder loads nothing";
  fs::remove_all(folder);
}

} // namespace

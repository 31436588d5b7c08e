// A deck read from netlist text with the recording stand-in of circuit
// entry, and views of its stored lines for the tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reader/deck/Deck.h"
#include "reader/tests/support/NetlistFiles.h"
#include "reader/tests/support/RecordingEntry.h"
#include "platform/support/UserOptions.h"

class DeckFixture : public ::testing::Test {
protected:
  // The compatibility lines stay out unless a test asks for them.
  void SetUp() override { sp_SetUserOption("PSpiceCompatibility", "0"); }
  void TearDown() override {
    for (const char* option : {"PSpiceCompatibility", "WarnSubControls", "AllowDupSubckts", "NoEmbedSubModels",
                               "LibraryDiagnostics"})
      sp_SetUserOption(option, "");
  }

  // Reads the text as a netlist file (its first line the title).
  bool readNetlist(const std::string& text, const std::string& endText = "") {
    return deck.readNetlistFile(YString(files.write("netlist.cir", text)), YString(endText));
  }
  // Reads the text, closes the scopes, and puts the lines in entry order.
  void readAndFinish(const std::string& text, const std::string& endText = "") {
    ASSERT_TRUE(readNetlist(text, endText));
    deck.searchLibraries(nullptr);
    deck.finishRead();
  }

  // The calls of circuit entry of one kind ("device:", "param:" ...), in order.
  std::vector<std::string> calls(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& call : entry.log)
      if (call.rfind(prefix, 0) == 0)
        out.push_back(call.substr(prefix.size()));
    return out;
  }

  template <class Lines> static std::vector<std::string> texts(const Lines& lines) {
    std::vector<std::string> out;
    for (const NetlistLine* line : lines)
      out.push_back(line->text.str());
    return out;
  }
  // Each listed line with its messages after " | " when it has any.
  std::vector<std::string> listed() const {
    std::vector<std::string> out;
    for (const NetlistLine* line : deck.listedLines)
      out.push_back(line->text.str() + (line->messages.isEmpty() ? "" : " | " + line->messages.str()));
    return out;
  }

  NetlistFiles files;
  RecordingEntry entry;
  Deck deck{nullptr, entry};
};

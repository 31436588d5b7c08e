// A deck over the entry test devices that reads netlist text and enters it
// into the fixture's real circuit description, with views of the lines'
// messages and of the expanded listing.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "reader/deck/Deck.h"
#include "reader/tests/support/EntryFixture.h"
#include "reader/tests/support/MemoryFile.h"
#include "reader/tests/support/NetlistFiles.h"
#include "reader/tests/support/TestDeviceEntry.h"
#include "platform/support/UserOptions.h"

class ReadEnterFixture : public EntryFixture {
protected:
  // The compatibility lines stay out.
  void SetUp() override { sp_SetUserOption("PSpiceCompatibility", "0"); }
  void TearDown() override { sp_SetUserOption("PSpiceCompatibility", ""); }

  // Reads the netlist (its first line the title) and enters it; the expanded
  // listing goes to `list`.
  void readAndEnter(const std::string& text) {
    ASSERT_TRUE(deck.readNetlistFile(YString(files.write("netlist.cir", text)), YString()));
    deck.searchLibraries(nullptr);
    deck.finishRead();
    deck.enter(*circ, list.file(), YString());
  }

  // Each listed line with its messages after " | ", for the lines that have any.
  std::vector<std::string> lineMessages() const {
    std::vector<std::string> out;
    for (const NetlistLine* line : deck.listedLines)
      if (!line->messages.isEmpty())
        out.push_back(line->text.str() + " | " + line->messages.str());
    return out;
  }

  // The lines of the expanded listing that begin with `prefix`.
  std::vector<std::string> expandedLines(const char* prefix) {
    std::vector<std::string> out;
    std::istringstream in(list.text());
    for (std::string text; std::getline(in, text);)
      if (text.rfind(prefix, 0) == 0)
        out.push_back(text);
    return out;
  }

  NetlistFiles files;
  MemoryFile list;
  TestDeviceEntry entry{devices.map};
  Deck deck{&devices.database, entry};
};

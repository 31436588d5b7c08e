// The expanded input deck: the lines as the entry pass entered them, written
// to the list file (or the file the option "ExpandFile" names) when the
// option "Expand" is set. The file replaces the one at its path when the
// listing is complete.
#pragma once

#include <cstdio>
#include <list>
#include <memory>

#include "devicetypes/LineKind.h"
#include "platform/support/ReplacingFile.h"
#include "platform/support/YString.h"

class Circ;

class ExpansionListing {
public:
  explicit ExpansionListing(FILE* listFile) : listFile_(listFile) {}
  ~ExpansionListing();
  ExpansionListing(const ExpansionListing&) = delete;
  ExpansionListing& operator=(const ExpansionListing&) = delete;

  // Writes and empties the expanded texts of the line just entered. The
  // listing begins with the first line that is no option line, so that the
  // option lines decide "Expand" first.
  void write(LineKind kind, std::list<YString>& lines, Circ& circ);

private:
  bool started_ = false;
  FILE* output_ = nullptr;
  FILE* listFile_;
  std::unique_ptr<ReplacingFile> expandFile_;
};

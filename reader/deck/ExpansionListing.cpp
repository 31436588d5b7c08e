// The expanded input deck.
#include "reader/deck/ExpansionListing.h"

#include "reader/entry/Circ.h"
#include "platform/support/BoxedText.h"

// The expansion file takes its place only here; there is none when the listing went to the list
// file.
ExpansionListing::~ExpansionListing() {
  if (expandFile_)
    expandFile_->commit();
}

void ExpansionListing::write(LineKind kind, std::list<YString>& lines, Circ& circ) {
  if (listFile_ && !started_ && kind != lkOptions) {
    started_ = true;
    if (circ.getBoolOption("Expand")) {
      YString expandFile;
      if (circ.getStringOption("ExpandFile", expandFile) && !expandFile.isEmpty()) {
        expandFile_ = std::make_unique<ReplacingFile>(expandFile, "expansion file");
        output_ = expandFile_->file();
      } else {
        output_ = listFile_;
        std::fputs("\f\n", output_);
      }
      if (output_)
        sp_PrintBoxedText(output_, "Expanded input deck", 80);
    }
  }
  if (output_)
    for (const YString& text : lines)
      std::fprintf(output_, "%s\n", text.c_str());
  // Before the listing starts, the texts of option lines stay in the list, so the first other line
  // prints them ahead of its own. Without a list file they are dropped at once.
  if (started_ || !listFile_)
    lines.clear();
}

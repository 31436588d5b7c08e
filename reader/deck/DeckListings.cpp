// The input-deck listing, the message report and the error state of a deck.
#include <algorithm>

#include "reader/analysis/AnalysisTable.h"
#include "reader/deck/Deck.h"
#include "platform/support/BoxedText.h"

// A null file or a deck with no listed lines prints nothing, not even the heading. The title line
// appears only in place of the heading: noHeading must be set and noTitle clear.
void Deck::listInputDeck(FILE* file, ListingFlags flags) {
  if (!file || listedLines.empty())
    return;
  if (!flags.noHeading) {
    std::fputs("\f\n", file);
    sp_PrintBoxedText(file, "Input Deck", 80);
    std::fputs("\n", file);
  } else if (!flags.noTitle) {
    std::fprintf(file, "%s\n", title.c_str());
  }
  for (const NetlistLine* line : listedLines) {
    if (flags.skipAnalysisLines && isAnalysisLine(line->text))
      continue;
    line->list(file, flags.withPosition, flags.skipEmpty);
  }
}

bool Deck::printMessages(FILE* file) {
  bool any = false;
  // The call stands left of the ||, so every line writes its report even after one has returned
  // true. The deck's own messages are printed below but do not change the result.
  for (const NetlistLine* line : listedLines)
    any = line->writeErrorReport(file) || any;
  if (file)
    for (const YString& message : messages)
      std::fprintf(file, "%s\n", message.c_str());
  return any;
}

bool Deck::hasErrors() const {
  // A deck-level message alone counts as an error here, unlike in the result of printMessages.
  return !messages.empty() ||
         std::any_of(listedLines.begin(), listedLines.end(), [](const NetlistLine* line) { return line->hasErrors(); });
}

bool Deck::hasWarnings() const {
  return std::any_of(listedLines.begin(), listedLines.end(),
                     [](const NetlistLine* line) { return line->hasMessages() && line->warningsOnly; });
}

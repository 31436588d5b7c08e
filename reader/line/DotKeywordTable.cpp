// Lookup of dot keywords.
#include "reader/line/DotKeywordTable.h"

#include "platform/support/YString.h"

// Scans the table linearly from its end, ignoring case, so a later duplicate row would win.
LineKind lookupDotKeyword(std::string_view word) {
  for (auto row = DotKeywordTable.rbegin(); row != DotKeywordTable.rend(); ++row)
    if (sp_EqualNoCase(word, row->keyword))
      return row->kind;
  return lkComment;
}

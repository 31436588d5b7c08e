// Recognition of analysis lines by their keyword.
#include <algorithm>
#include <cstring>
#include <string>

#include "reader/analysis/AnalysisTable.h"
#include "reader/line/NetlistLine.h"
#include "reader/line/NetlistTokens.h"
#include "platform/support/Tokenizer.h"

// A keyword without the dot would never be found by isAnalysisLine, which returns false before it
// searches the table, so such a row stops the build instead.
static_assert(std::all_of(AnalysisTable.begin(), AnalysisTable.end(),
                          [](const AnalysisTableRow& row) { return row.keyword[0] == '.'; }),
              "the test below looks for the keywords' leading dot first");

bool isAnalysisLine(const YString& text) {
  const std::string& t = text.str();
  // Every keyword starts with a dot: other lines, nearly all of a netlist,
  // are told apart by their first character.
  if (t.empty() || t[0] != '.')
    return false;
  std::size_t end = 0;
  // strchr also matches the terminating null of its set, so a null character inside the text ends
  // the word too. ".tran(1u 2m)" stops at index 5 and gives ".tran".
  while (end < t.size() && !std::strchr(" \n()=,", t[end]))
    ++end;
  const std::string_view word = std::string_view(t).substr(0, end);
  // The whole word must match, so ".options" is not taken for ".op".
  for (auto row = AnalysisTable.rbegin(); row != AnalysisTable.rend(); ++row)
    if (sp_EqualNoCase(word, row->keyword))
      return true;
  return false;
}

void warnIgnoredAnalysisWords(NetlistLine& line) {
  const char* cursor = line.text.c_str();
  const YString keyword = sp_GetToken(cursor, kNetlistDelimiters);
  const auto row = std::find_if(AnalysisTable.begin(), AnalysisTable.end(),
                                [&](const AnalysisTableRow& r) { return sp_EqualNoCase(keyword.view(), r.keyword); });
  // An unknown keyword is left alone here, and so is one with a handler, since that handler reads
  // the words itself.
  if (row == AnalysisTable.end() || row->handler)
    return;
  std::string_view rest(cursor);
  const std::size_t first = rest.find_first_not_of(" \t\r\n,=()");
  if (first == std::string_view::npos)
    return;
  // The character at `first` is no blank, so the last non-blank is at or after it and the length
  // is at least 1. For " (a) " first is 2 and the last is 3, which gives "a)".
  rest = rest.substr(first, rest.find_last_not_of(" \t\r\n") + 1 - first);
  line.addWarning("'%s' takes no parameters: '%s' ignored", keyword, YString(std::string(rest)));
}

// Recognition of analysis lines by their keyword.
#include <algorithm>
#include <cstring>
#include <string>

#include "reader/analysis/AnalysisTable.h"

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
  while (end < t.size() && !std::strchr(" \n()=,", t[end]))
    ++end;
  const std::string_view word = std::string_view(t).substr(0, end);
  for (auto row = AnalysisTable.rbegin(); row != AnalysisTable.rend(); ++row)
    if (sp_EqualNoCase(word, row->keyword))
      return true;
  return false;
}

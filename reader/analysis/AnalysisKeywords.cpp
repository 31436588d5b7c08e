// Recognition of analysis lines by their keyword.
#include <cstring>
#include <string>

#include "reader/analysis/AnalysisTable.h"

bool isAnalysisLine(YString text) {
  const std::string& t = text.str();
  std::size_t end = 0;
  while (end < t.size() && !std::strchr(" \n()=,", t[end]))
    ++end;
  const std::string_view word = std::string_view(t).substr(0, end);
  for (auto row = AnalysisTable.rbegin(); row != AnalysisTable.rend(); ++row)
    if (sp_EqualNoCase(word, row->keyword))
      return true;
  return false;
}

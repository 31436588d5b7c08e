// The position of the model or subcircuit name in a line's tokens.
#include "reader/entry/ParamsSection.h"

namespace {

bool isSectionWord(const YString& word) {
  return word.equalsNoCase("params:") || word.equalsNoCase("pinnames:") || word == ":" ||
         word.equalsNoCase("vars:") || word.equalsNoCase("param:");
}

} // namespace

ParamsSection findParamsSection(const std::vector<YString>& tokens) {
  ParamsSection section;
  section.count = tokens.size();
  if (tokens.size() < 2)
    return section;
  section.position = tokens.size() - 1;
  for (std::size_t i = 1; i < tokens.size(); ++i) {
    if (isSectionWord(tokens[i])) {
      section.position = i - 1;
      break;
    }
  }
  return section;
}

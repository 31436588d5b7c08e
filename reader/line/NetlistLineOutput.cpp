// Netlist lines in listings and error reports.
#include "reader/line/NetlistLine.h"

#include <string>
#include <vector>

#include "platform/support/EchoText.h"
#include "platform/support/PathNames.h"

namespace {

constexpr std::size_t kShortTextLimit = 75;

bool endsWithNewline(const YString& s) { return !s.isEmpty() && s[s.length() - 1] == '\n'; }

void writeLineEnd(FILE* file, const YString& text, bool skipEmpty) {
  if (!(skipEmpty && endsWithNewline(text)))
    std::fputc('\n', file);
}

YString baseNameWithExtension(const YString& path) {
  const PathName parts = sp_SplitPath(path.c_str());
  return YString(parts.name.str() + parts.extension.str());
}

// Words at blanks and tabs; a group opened by '{', '"' or '\'' runs to its
// closing character and stays in its word.
std::vector<std::string> displayWords(const std::string& line) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
      ++i;
    if (i >= line.size())
      break;
    std::string word;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
      const char c = line[i];
      if (c == '{' || c == '"' || c == '\'') {
        const char close = c == '{' ? '}' : c;
        word += line[i++];
        while (i < line.size() && line[i] != close)
          word += line[i++];
        if (i < line.size())
          word += line[i++];
      } else {
        word += line[i++];
      }
    }
    words.push_back(std::move(word));
  }
  return words;
}

} // namespace

void NetlistLine::list(FILE* file, bool withPosition, bool skipEmpty) const {
  if (!file || (skipEmpty && text.isEmpty()))
    return;
  if (withPosition) {
    std::fprintf(file, "%s ;%s(%d)", text.c_str(), fileName.c_str(), lineNumber);
  } else {
    if (listAsComment)
      std::fputs("* ", file);
    std::fputs(text.c_str(), file);
  }
  writeLineEnd(file, text, skipEmpty);
  if (!messages.isEmpty())
    std::fprintf(file, "%s\n\n", messages.c_str());
}

bool NetlistLine::writeErrorReport(FILE* file) const {
  if (messages.isEmpty())
    return false;
  if (file) {
    std::fprintf(file, "%s (%d): ", baseNameWithExtension(fileName).c_str(), lineNumber);
    std::fprintf(file, "%s\n", sp_EchoText(shortText().view()).c_str());
    std::fprintf(file, "%s\n\n", messages.c_str());
  }
  return true;
}

YString NetlistLine::shortText() const {
  const std::string source(sourceText.view());
  const std::size_t firstEnd = source.find('\n');
  const std::string first = source.substr(0, firstEnd);
  std::string second;
  if (firstEnd != std::string::npos) {
    const std::size_t secondEnd = source.find('\n', firstEnd + 1);
    second = source.substr(firstEnd + 1, secondEnd == std::string::npos ? std::string::npos : secondEnd - firstEnd - 1);
  }
  if (first.size() < kShortTextLimit)
    return YString(second.empty() ? first : first + " ...");
  std::string result;
  std::size_t total = 0;
  for (const std::string& word : displayWords(first)) {
    if (total + word.size() >= kShortTextLimit)
      break;
    total += word.size();
    if (!result.empty())
      result += ' ';
    result += word;
  }
  return YString(result + " ...");
}

YString NetlistLine::getSourcePosition() const {
  return YString(baseNameWithExtension(fileName).str() + "," + std::to_string(lineNumber));
}

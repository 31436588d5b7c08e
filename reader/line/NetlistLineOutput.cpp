// Netlist lines in listings and error reports.
#include "reader/line/NetlistLine.h"

#include <string>
#include <string_view>
#include <vector>

#include "platform/support/EchoText.h"
#include "platform/support/PathNames.h"

namespace {

constexpr std::size_t kShortTextLimit = 75;

bool endsWithNewline(std::string_view s) { return !s.empty() && s.back() == '\n'; }

// The source text without its line end.
std::string_view withoutLineEnd(std::string_view s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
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

// The listing's third flag lists each line as read: a line whose text is no
// longer what was read (rewritten by the reader, or continued on further
// lines) stands as its source text; empty lines are left out.
void NetlistLine::list(FILE* file, bool withPosition, bool asRead) const {
  if (!file || (asRead && text.isEmpty()))
    return;
  const char* shown = text.c_str();
  if (withPosition) {
    std::fprintf(file, "%s ;%s(%d)", text.c_str(), fileName.c_str(), lineNumber);
  } else {
    if (asRead && !sourceText.isEmpty() && withoutLineEnd(sourceText.view()) != text.view())
      shown = sourceText.c_str();
    if (listAsComment)
      std::fputs("* ", file);
    std::fputs(shown, file);
  }
  if (!(asRead && endsWithNewline(shown)))
    std::fputc('\n', file);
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

// Reading a definition's lines from its library file.
#include "modellib/DefinitionText.h"

#include <fstream>

namespace {

// Cuts a definition out of its library file by byte range and shapes it for display. openAt places
// the stream, linesToEnd reads whole lines as UTF-8, and withHeader drops what a look back brought
// in that does not belong to the comment block, using the caller's test for the definition line.
// Both public readers run these steps in that order; the literal one adds a heading and may put
// another name on the definition line.
constexpr const char* kDefinitionSeparators = " \t=,()";

bool isValidUtf8(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // The lead byte says how many bytes follow: 0xC3 gives 1, 0xE2 gives 2, 0xF0 gives 3. A
    // continuation byte (0x80 to 0xBF) in lead position gives -1.
    const int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    // Refuses a sequence cut off by the end of the text, which also keeps the loop below inside
    // the string.
    if (extra < 0 || (extra > 0 && i + static_cast<std::size_t>(extra) >= text.size()))
      return false;
    for (int k = 1; k <= extra; ++k)
      if ((static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) >> 6) != 2)
        return false;
    i += static_cast<std::size_t>(extra) + 1;
  }
  return true;
}

std::vector<std::string> firstWords(const std::string& line, const char* separators, std::size_t count) {
  std::vector<std::string> words;
  std::size_t pos = 0;
  while (words.size() < count) {
    const std::size_t start = line.find_first_not_of(separators, pos);
    if (start == std::string::npos)
      break;
    pos = std::min(line.find_first_of(separators, start), line.size());
    words.push_back(line.substr(start, pos - start));
  }
  return words;
}

bool equalNoCase(const std::string& a, const YString& b) { return b.equalsNoCase(a); }

// Opens the file at the definition (with header, up to kHeaderLookBack bytes
// before it) and says whether the read starts inside a line, whose first part
// is then no whole line.
bool openAt(std::ifstream& file, const SymbolLoc& location, bool header, bool& startsInsideLine) {
  file.open(location.path.str(), std::ios::binary);
  if (!file)
    return false;
  const std::int64_t start = header ? std::max<std::int64_t>(0, location.startOffset - kHeaderLookBack)
                                    : location.startOffset;
  startsInsideLine = false;
  // The byte before the start tells whether a line begins here. With startOffset 2000 and a header
  // the read starts at 400 and byte 399 is checked; with startOffset 1000 it starts at 0, which is
  // a line start.
  if (start > 0) {
    file.seekg(start - 1);
    startsInsideLine = file.get() != '\n';
  }
  file.seekg(start);
  return static_cast<bool>(file);
}

// Lines from the current position up to the definition's end.
std::vector<std::string> linesToEnd(std::ifstream& file, const SymbolLoc& location) {
  std::vector<std::string> lines;
  std::string line;
  // A line that begins before endOffset is taken whole; if the file ends sooner, getline fails and
  // ends the loop.
  while (static_cast<std::int64_t>(file.tellg()) < location.endOffset && std::getline(file, line)) {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    lines.push_back(toUtf8(line));
  }
  return lines;
}

// The comment block just above the definition line and the definition: lines
// other than comments and blank lines before the definition line discard
// what was gathered.
template <class IsDefinitionLine>
std::vector<std::string> withHeader(const std::vector<std::string>& lines, IsDefinitionLine isDefinitionLine) {
  std::vector<std::string> kept;
  bool seen = false;
  for (const std::string& line : lines) {
    // Once the definition line is seen, nothing is discarded any more. "* old", "R1 1 0 1k", "*
    // amp", ".subckt AMP 1 2" leaves the last two.
    if (!seen && isDefinitionLine(line))
      seen = true;
    if (seen || line.empty() || line[0] == '*')
      kept.push_back(line);
    else
      kept.clear();
  }
  return kept;
}

} // namespace

std::string toUtf8(const std::string& text) {
  if (text.empty() || isValidUtf8(text))
    return text;
  std::string out;
  for (unsigned char c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      // A byte from 0x80 up becomes two: 0xE9 gives 0xC3 and 0xA9.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string replaceDefinitionName(const std::string& line, const std::string& newName) {
  const std::size_t firstStart = line.find_first_not_of(kDefinitionSeparators);
  if (firstStart == std::string::npos)
    return line;
  const std::size_t firstEnd = std::min(line.find_first_of(kDefinitionSeparators, firstStart), line.size());
  const std::size_t nameStart = line.find_first_not_of(kDefinitionSeparators, firstEnd);
  if (nameStart == std::string::npos)
    return line;
  const std::size_t nameEnd = std::min(line.find_first_of(kDefinitionSeparators, nameStart), line.size());
  // Stands for the separators and the old name together. In ".subckt   OPAMP 1 2" these take 8
  // characters, so " LM1" gets 4 blanks and " 1 2" keeps its column; a longer name pushes the rest
  // to the right.
  std::string replaced = " " + newName;
  if (replaced.size() < nameEnd - firstEnd)
    replaced.append(nameEnd - firstEnd - replaced.size(), ' ');
  return line.substr(0, firstEnd) + replaced + line.substr(nameEnd);
}

std::optional<std::vector<std::string>> definitionText(const SymbolLoc& location, bool header) {
  std::ifstream file;
  bool startsInsideLine = false;
  if (!openAt(file, location, header, startsInsideLine))
    return std::nullopt;
  std::vector<std::string> lines = linesToEnd(file, location);
  if (!header)
    return lines;
  // The cut-off first part could pass for a comment or a blank line, so it goes before withHeader
  // looks at it.
  if (startsInsideLine && !lines.empty())
    lines.erase(lines.begin());
  return withHeader(lines, [&](const std::string& line) {
    const std::vector<std::string> words = firstWords(line, " \t", 2);
    return words.size() == 2 && equalNoCase(words[1], location.name);
  });
}

std::optional<std::vector<std::string>> literalDefinitionText(const SymbolLoc& location, const YString& requestedName,
                                                              bool header) {
  std::vector<std::string> result{"** From " + location.path.str(), ""};
  std::ifstream file;
  bool startsInsideLine = false;
  // An unreadable file still yields the two heading lines, where definitionText yields nullopt.
  if (!openAt(file, location, header, startsInsideLine))
    return result;
  std::vector<std::string> lines = linesToEnd(file, location);
  if (header && startsInsideLine && !lines.empty())
    lines.erase(lines.begin());
  bool renamed = false;
  for (std::string& line : withHeader(lines, [&](const std::string& line) {
         const std::vector<std::string> words = firstWords(line, kDefinitionSeparators, 2);
         return words.size() == 2 && (equalNoCase(words[0], YString(".model")) ||
                                      equalNoCase(words[0], YString(".subckt"))) &&
                equalNoCase(words[1], location.name);
       })) {
    // An empty requested name, or one that differs only in case, leaves the text as it is in the
    // file.
    if (!renamed && !requestedName.isEmpty() && !requestedName.equalsNoCase(location.name.view())) {
      const std::vector<std::string> words = firstWords(line, kDefinitionSeparators, 2);
      if (words.size() == 2 && equalNoCase(words[1], location.name)) {
        line = replaceDefinitionName(line, requestedName.str());
        renamed = true;
      }
    }
    result.push_back(line);
  }
  return result;
}

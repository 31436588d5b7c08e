// The data file reader: header lines, variable lines, then the points as
// doubles in the machine's byte order, as the writer put them.
#include "platform/results/DataFileReader.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/support/PhysType.h"

namespace {

// The next line (without its line break); false when no line break is left.
bool nextLine(std::string_view& rest, std::string_view& line) {
  const std::size_t end = rest.find('\n');
  if (end == std::string_view::npos)
    return false;
  line = rest.substr(0, end);
  rest.remove_prefix(end + 1);
  return true;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    text.remove_prefix(1);
  // Only the end loses a '\r', so lines that end in "\r\n" read like those ending in '\n'.
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

// A count written in decimal digits and nothing else.
bool readCount(std::string_view text, std::size_t& value) {
  text = trimmed(text);
  // Demanding a digit first refuses an empty text and any sign.
  if (text.empty() || text.front() < '0' || text.front() > '9')
    return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Overflow shows in `ec`, and trailing characters show in `end`: "12x" stops at the x and is
  // refused.
  return ec == std::errc() && end == text.data() + text.size();
}

// The match is exact, letter case included. A type not listed here is no error: the variable is
// kept with PT_UNKNOWN.
std::int32_t physTypeOf(std::string_view type) {
  if (type == "voltage")
    return PT_VOLT;
  if (type == "current")
    return PT_AMP;
  if (type == "time")
    return PT_SECOND;
  if (type == "frequency")
    return PT_HERTZ;
  return PT_UNKNOWN;
}

bool readFlags(std::string_view text, DataFileContents& contents, std::string& error) {
  bool kindGiven = false;
  while (!(text = trimmed(text)).empty()) {
    const std::size_t end = text.find_first_of(" \t");
    const std::string_view word = text.substr(0, end);
    // The prefix is cut by the word's own size because `end` is npos for the last word.
    text.remove_prefix(word.size());
    if (word == "real" || word == "complex") {
      if (kindGiven) {
        error = "the flags name the kind of values twice";
        return false;
      }
      kindGiven = true;
      contents.isComplex = word == "complex";
    } else if (word == "stepped") {
      contents.stepped = true;
    } else {
      error = "unknown flag '" + std::string(word) + "'";
      return false;
    }
  }
  // One of "real" and "complex" must be there, since the width of every point depends on it;
  // "stepped" is optional and may repeat.
  if (!kindGiven)
    error = "the flags do not say whether the values are real or complex";
  return kindGiven;
}

// "\t<index>\t<name>\t<type>": the name runs to the last tab, so that it may
// hold blanks.
bool readVariable(std::string_view line, std::size_t index, DataFileVariable& variable, std::string& error) {
  // Trimming drops the leading tab, so the first tab left is the one after the index.
  // "\t0\ttime\ttime" becomes "0\ttime\ttime" with tabs at 1 and 6, and the name is the 4
  // characters from 2.
  line = trimmed(line);
  const std::size_t afterIndex = line.find('\t');
  const std::size_t beforeType = line.rfind('\t');
  std::size_t written = 0;
  // Equal positions mean a single tab, which leaves no room for both a name and a type.
  if (afterIndex == std::string_view::npos || afterIndex == beforeType ||
      !readCount(line.substr(0, afterIndex), written)) {
    error = "variable line " + std::to_string(index) + " is not an index, a name and a type";
    return false;
  }
  // Indices must run from 0 without gaps, so that a variable's place in `variables`, and with it
  // its column in each point, is the index written.
  if (written != index) {
    error = "variable line " + std::to_string(index) + " has the index " + std::to_string(written);
    return false;
  }
  const std::string_view name = trimmed(line.substr(afterIndex + 1, beforeType - afterIndex - 1));
  if (name.empty()) {
    error = "variable " + std::to_string(index) + " has no name";
    return false;
  }
  variable.name = YString(name);
  variable.physType = physTypeOf(trimmed(line.substr(beforeType + 1)));
  return true;
}

} // namespace

// Consumes `bytes` from the front through `rest`, which after the "Binary:" line holds just the
// values. `contents` is reset at the start and may be partly filled when false is returned.
// `error` must come in empty, because the variable loop tests it to tell which step failed.
bool vec_ParseDataFile(std::string_view bytes, DataFileContents& contents, std::string& error) {
  contents = DataFileContents();
  std::string_view rest = bytes;
  std::string_view line;
  bool plotGiven = false, flagsGiven = false, variablesGiven = false, pointsGiven = false;
  std::size_t variableCount = 0;
  // The header: "key: value" lines up to "Variables:".
  for (;;) {
    if (!nextLine(rest, line)) {
      error = "the header ends before its variables";
      return false;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
      error = "header line '" + std::string(line.substr(0, 80)) + "' is not a key and a value";
      return false;
    }
    const std::string_view key = line.substr(0, colon);
    const std::string_view value = line.substr(colon + 1);
    // A "Variables" key with text after its colon does not end the header. It is passed over like
    // every other key not tested below.
    if (key == "Variables" && trimmed(value).empty())
      break;
    if (key == "Title") {
      contents.title = YString(trimmed(value));
    } else if (key == "Plotname") {
      contents.plotName = YString(trimmed(value));
      plotGiven = true;
    } else if (key == "Flags") {
      if (!readFlags(value, contents, error))
        return false;
      flagsGiven = true;
    } else if (key == "No. Variables" || key == "No. Points") {
      const bool variables = key == "No. Variables";
      if (!readCount(value, variables ? variableCount : contents.pointCount)) {
        error = std::string(key) + " is not a count: '" + std::string(trimmed(value).substr(0, 40)) + "'";
        return false;
      }
      (variables ? variablesGiven : pointsGiven) = true;
    }
  }
  if (!plotGiven || !flagsGiven || !variablesGiven || !pointsGiven) {
    error = !plotGiven ? "no plot name" : !flagsGiven ? "no flags" : !variablesGiven ? "no variable count"
                                                                                      : "no point count";
    return false;
  }
  // Every variable line takes a few bytes: a count beyond them is refused
  // before anything is set aside for it.
  constexpr std::size_t kShortestVariableLine = 6;
  // Six bytes are the least a valid line can take: a digit, a tab, a one-character name, a tab, a
  // one-character type and the line break. With 12 bytes left, at most 2 variables are believed.
  // Dividing instead of multiplying keeps a huge count from overflowing.
  if (variableCount > rest.size() / kShortestVariableLine) {
    error = "the file is too short for " + std::to_string(variableCount) + " variables";
    return false;
  }
  contents.variables.resize(variableCount);
  for (std::size_t i = 0; i < variableCount; ++i)
    if (!nextLine(rest, line) || !readVariable(line, i, contents.variables[i], error)) {
      // readVariable gives its own reason; an empty `error` means nextLine found no further line.
      if (error.empty())
        error = "the file ends in its variable lines";
      return false;
    }
  if (!nextLine(rest, line) || trimmed(line) != "Binary:") {
    error = "the variables are not followed by binary values";
    return false;
  }
  const std::size_t width = contents.pointWidth();
  // A complex file of 3 variables has a width of 6 doubles, thus 48 bytes a point.
  const std::size_t pointBytes = width * sizeof(double);
  // Plots of vectors with x values of their own may follow the group's: they are not read.
  const auto nextPlot = [&rest](std::size_t at) { return rest.substr(at).starts_with("Title: "); };
  // A width of 0 is handled apart, as it would divide by zero below. Otherwise the count is held
  // against the bytes first, so that neither the product can overflow nor nextPlot start past the
  // end. At 48 bytes a point, 10 points need exactly 480 bytes, or "Title: " right after them.
  if (width == 0 ? contents.pointCount != 0 || !(rest.empty() || nextPlot(0))
                 : contents.pointCount > rest.size() / pointBytes ||
                       (contents.pointCount * pointBytes != rest.size() && !nextPlot(contents.pointCount * pointBytes))) {
    error = "the file holds " + std::to_string(rest.size()) + " bytes of values, not " +
            std::to_string(contents.pointCount) + " points of " + std::to_string(variableCount) + " variables";
    return false;
  }
  contents.values.resize(contents.pointCount * width);
  // The values start wherever the header ended, which need not be aligned for a double, so the
  // bytes are copied and not read in place. With no values the copy is skipped, since data() may
  // then be null.
  if (!contents.values.empty())
    std::memcpy(contents.values.data(), rest.data(), contents.values.size() * sizeof(double));
  return true;
}

bool vec_ReadDataFile(const YString& path, DataFileContents& contents, std::string& error) {
  // Opened in binary mode so that no byte of the values is translated as a line ending; the
  // pointer closes the file on every return.
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) {
    error = "cannot open data file '" + path.str() + "'";
    return false;
  }
  std::string bytes;
  char buffer[1 << 16];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0)
    bytes.append(buffer, got);
  // fread gives 0 both at the end of the file and on a failure, and only ferror tells them apart.
  if (std::ferror(file.get())) {
    error = "cannot read data file '" + path.str() + "'";
    return false;
  }
  if (!vec_ParseDataFile(bytes, contents, error)) {
    error = "data file '" + path.str() + "': " + error;
    return false;
  }
  return true;
}

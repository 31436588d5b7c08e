// Reads the vector file into a table of times and output codes.
#include "eventdriven/models/VectorFileReader.h"

#include <strings.h>

#include <cmath>

#include "eventdriven/models/DigitalFileText.h"
#include "platform/support/EngNumber.h"

// Turns a text file of times and output values into a table, stopping at the first bad line.
// readVectorFile splits each data line into tokens, checks the time against the previous row and
// passes every other token to vectorValueCode, which tries its own spellings before the general
// digital names. Failure messages are built by formatted.
int vectorValueCode(std::string_view token) {
  struct Alias {
    const char* text;
    int code;
  };
  static const Alias kAliases[] = {{"0", 0}, {"1", 1}, {"U", 2}, {"X", 2}, {"Xr", 5}, {"Xz", 8}, {"Xu", 11}};
  for (const Alias& a : kAliases)
    if (token.size() == std::char_traits<char>::length(a.text) && strncasecmp(token.data(), a.text, token.size()) == 0)
      return a.code;
  return digitalValueCode(token);
}

namespace {

// The number is printed first, while a doubled percent sign leaves a literal %s behind. The text
// replaces it afterwards, so a long token cannot be cut off by the 64-byte buffer.
std::string formatted(const char* format, const std::string& text, int line) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, line);
  std::string result = buffer;
  const std::size_t at = result.find("%s");
  if (at != std::string::npos)
    result.replace(at, 2, text);
  return result;
}

} // namespace

bool readVectorFile(std::FILE* file, int outWidth, VectorFileTable* table, std::string* detail) {
  *table = VectorFileTable{};
  table->outWidth = outWidth;
  std::string line;
  for (int number = 1; readWholeLine(file, &line); ++number) {
    if (isSkippedLine(line))
      continue;
    const std::vector<std::string> tokens = digitalFileTokens(line);
    if (tokens.size() != static_cast<std::size_t>(outWidth) + 1) {
      *detail = formatted("Wrong number of output values in line number %d", "", number);
      return false;
    }
    const char* end = nullptr;
    const double time = sp_ConvertEngToReal(tokens[0].c_str(), &end);
    if (end == tokens[0].c_str() || !std::isfinite(time)) {
      *detail = formatted("Badly formed value '%%s' line number %d", tokens[0], number);
      return false;
    }
    // Equal times are refused too; the first row has no predecessor to compare with.
    if (!table->times.empty() && !(time > table->times.back())) {
      *detail = formatted("Non monotonic time value at line number %d", "", number);
      return false;
    }
    for (std::size_t k = 1; k < tokens.size(); ++k) {
      const int code = vectorValueCode(tokens[k]);
      if (code < 0) {
        *detail = formatted("Unrecognised code '%%s' at line number %d", tokens[k], number);
        return false;
      }
      table->codes.push_back(static_cast<std::uint8_t>(code));
    }
    // The time is added only after all its codes, so rows() counts complete rows even when a bad
    // token ends the read.
    table->times.push_back(time);
  }
  // The loop also ends on a read error, which must be told apart from the end of the file. A file
  // without data lines succeeds with zero rows.
  if (std::ferror(file)) {
    *detail = "The file cannot be read";
    return false;
  }
  return true;
}

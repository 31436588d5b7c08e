// Data file headers.
#include "platform/results/RawHeader.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

#include "platform/support/PhysType.h"
#include "platform/results/PlotNames.h"
#include "platform/results/ResultStore.h"

namespace {

// The variable lines go out in pieces of about this size.
constexpr std::size_t kPieceBytes = std::size_t(1) << 20;

// An alias's index counts the group's items, any other variable's index its vectors, so the flag
// must be looked at before the index is used.
std::string_view nameOf(const ResultGroup& group, const RawFileVariable& v) {
  return v.alias ? group.items.nameAt(static_cast<std::size_t>(v.index))
                 : group.vectorName(static_cast<std::size_t>(v.index));
}

std::int32_t physTypeOf(const ResultGroup& group, const RawFileVariable& v) {
  return v.alias ? group.items[static_cast<std::size_t>(v.index)].physType
                 : group.vectors[static_cast<std::size_t>(v.index)].physType;
}

const char* typeName(std::int32_t physType) {
  switch (physType) {
  case PT_VOLT:
    return "voltage";
  case PT_AMP:
    return "current";
  case PT_SECOND:
    return "time";
  case PT_HERTZ:
    return "frequency";
  default:
    return "notype";
  }
}

} // namespace

void rawFileDate(char (&date)[64]) {
  // Stays empty when the local time cannot be had.
  date[0] = '\0';
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local))
    std::strftime(date, sizeof date, "%a %b %d %H:%M:%S %Y", &local);
}

namespace {

// The header's lines before the variable lines.
std::string headerTop(const ResultGroup& group, std::size_t variables, std::size_t points, bool complex,
                      const char* date) {
  // More than one division marks the plot as stepped whatever the group's info says; a single
  // division does so only when the info names that kind.
  const bool stepped = group.divisions.size() > 1 || group.info.multiStepKind.equalsNoCase("Stepped");
  return "Title: " + std::string(group.title.c_str()) + "\nDate: " + date +
         "\nPlotname: " + vec_PlotNameOf(group.analysisName) + "\nFlags: " + (complex ? "complex" : "real") +
         (stepped ? " stepped" : "") + "\nNo. Variables: " + std::to_string(variables) +
         "\nNo. Points: " + std::to_string(points) + "\nVariables:\n";
}

constexpr std::string_view kBinaryLine = "Binary:\n";

// Counts at least one digit, so 0 gives 1 and 1234 gives 4, as to_chars writes them.
std::size_t digitsOf(std::size_t value) {
  std::size_t digits = 1;
  for (; value >= 10; value /= 10)
    ++digits;
  return digits;
}

} // namespace

// rawHeaderBytes must add up these same three parts; a change to one belongs in both.
void rawHeader(const ResultGroup& group, const std::vector<RawFileVariable>& variables, std::size_t points,
               bool complex, const char* date, const RawTextSink& out) {
  out(headerTop(group, variables.size(), points, complex, date));
  rawVariableLines(group, variables, out);
  out(kBinaryLine);
}

// Only the top is built, being short. Points, complex and date must be those of the header written
// later: going from 999 to 1000 points alone adds a byte.
std::uint64_t rawHeaderBytes(const ResultGroup& group, std::size_t variableCount, std::uint64_t variableLineBytes,
                             std::size_t points, bool complex, const char* date) {
  return headerTop(group, variableCount, points, complex, date).size() + variableLineBytes + kBinaryLine.size();
}

// Variable 12 named "v(out)" of type "voltage" takes 4 + 2 + 6 + 7 = 19 bytes. The sum must follow
// the line format in rawVariableLines.
std::uint64_t rawVariableLineBytes(const ResultGroup& group, const std::vector<RawFileVariable>& variables) {
  std::uint64_t bytes = 0;
  // Per variable line: three tabs, the index, the name, the type and the newline.
  for (std::size_t i = 0; i < variables.size(); ++i)
    bytes += 4 + digitsOf(i) + nameOf(group, variables[i]).size() +
             std::char_traits<char>::length(typeName(physTypeOf(group, variables[i])));
  return bytes;
}

void rawVariableLines(const ResultGroup& group, const std::vector<RawFileVariable>& variables, const RawTextSink& out) {
  // Each line is copied into a piece whose room is checked once a line, not
  // once an append.
  std::size_t room = kPieceBytes;
  // The buffer starts uninitialised; only its first `used` characters are ever handed out.
  auto text = std::make_unique_for_overwrite<char[]>(room);
  std::size_t used = 0;
  for (std::size_t i = 0; i < variables.size(); ++i) {
    const std::string_view name = nameOf(group, variables[i]);
    const std::string_view type = typeName(physTypeOf(group, variables[i]));
    // Three tabs, the index (at most 20 digits), the name, the type, the newline.
    const std::size_t most = 24 + name.size() + type.size();
    // The piece goes out before a line that might not fit, so no line is split between pieces. The
    // sink must be done with the view when it returns, as the buffer is then overwritten.
    if (used + most > room) {
      out(std::string_view(text.get(), used));
      used = 0;
      // A line longer than a whole piece gets a larger buffer, kept for the lines after it.
      // Nothing is lost by replacing the old one, which has just been handed out.
      if (most > room) {
        room = most;
        text = std::make_unique_for_overwrite<char[]>(room);
      }
    }
    char* at = text.get() + used;
    *at++ = '\t';
    // Cannot run out of room: 20 digits hold any 64-bit index, and `most` counted them.
    at = std::to_chars(at, at + 20, i).ptr;
    *at++ = '\t';
    at = std::copy(name.begin(), name.end(), at);
    *at++ = '\t';
    at = std::copy(type.begin(), type.end(), at);
    *at++ = '\n';
    used = static_cast<std::size_t>(at - text.get());
  }
  // Hands out the last, partly filled piece, which is empty when there are no variables.
  out(std::string_view(text.get(), used));
}

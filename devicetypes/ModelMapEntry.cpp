// Model map entries and the matching of their version lists.
#include "devicetypes/ModelMapEntry.h"

#include <cctype>
#include <cstdlib>
#include <string>

#include "devicetypes/LineKind.h"

// Stores model map entries and decides whether an entry answers to a wanted version. The
// constructor turns a missing letter into a usable line kind plus a flag. matchesVersion walks the
// entry's comma-separated list, comparing texts first and numbers second; the wanted text goes
// through normaliseVersionText for the number, while the stored parts are read as they stand.
ModelMapEntry::ModelMapEntry(const YString& type, const YString& internal, std::int32_t entryLevel,
                             std::int32_t kind, bool letterDefault)
    : internalName(internal), typeName(type), level(entryLevel), lineKind(kind), isLetterDefault(letterDefault) {
  if (kind == 0 || kind == lkNonLetter) {
    lineKind = lkDeviceU;
    acceptsAnyLetter = true;
  }
}

YString normaliseVersionText(const YString& version) {
  const std::string& in = version.str();
  std::string out;
  bool pointSeen = false;
  bool digitSeen = false; // a digit other than a dropped leading zero
  for (std::size_t i = 0; i < in.size(); ++i) {
    const char c = in[i];
    if (c == '.') {
      if (!pointSeen)
        out += c;
      pointSeen = true;
      continue;
    }
    const bool nextIsDigit = i + 1 < in.size() && std::isdigit(static_cast<unsigned char>(in[i + 1]));
    // A zero is dropped only while a digit follows it, so 007 gives 7 but the zero of 0.5 stays;
    // digitSeen protects the zeros of 100.
    if (c == '0' && !pointSeen && !digitSeen && nextIsDigit)
      continue;
    if (std::isdigit(static_cast<unsigned char>(c)))
      digitSeen = true;
    out += c;
  }
  // Without a point the final zeros carry value, so 100 must skip this loop; 2.500 loses two zeros
  // and gives 2.5.
  if (pointSeen)
    while (out.size() >= 2 && out.back() == '0' && out[out.size() - 2] != '.')
      out.pop_back();
  return YString(std::move(out));
}

namespace {

// The number a text begins with; false when it begins with none.
bool readVersionNumber(const char* text, double& value) {
  char* end = nullptr;
  value = std::strtod(text, &end);
  return end != text;
}

} // namespace

bool ModelMapEntry::matchesVersion(const YString& wanted) const {
  if (version.isEmpty())
    return true;
  double wantedNumber = 0;
  const bool wantedIsNumber = readVersionNumber(normaliseVersionText(wanted).c_str(), wantedNumber);
  const std::string& parts = version.str();
  std::size_t start = 0;
  // The <= also examines the empty part after a trailing comma: "3.1," gives "3.1" and then "".
  while (start <= parts.size()) {
    std::size_t comma = parts.find(',', start);
    if (comma == std::string::npos)
      comma = parts.size();
    const std::string part = parts.substr(start, comma - start);
    if (sp_EqualNoCase(part, wanted.view()))
      return true;
    double partNumber = 0;
    // Numbers catch spellings that differ as text: a wanted 4.50 matches a part 4.5.
    if (wantedIsNumber && readVersionNumber(part.c_str(), partNumber) && partNumber == wantedNumber)
      return true;
    start = comma + 1;
  }
  return false;
}

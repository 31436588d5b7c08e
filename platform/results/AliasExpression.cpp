// Parsing of the sums of vector references that alias vectors are made of.
#include "platform/results/AliasExpression.h"

#include <string_view>
#include <utility>

namespace {

void skipBlanks(std::string_view text, std::size_t& at) {
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
    ++at;
}

// One reference at `at`: ":name", or "Vec(':name')" for any name.
bool parseReference(std::string_view text, std::size_t& at, YString& name) {
  constexpr std::string_view quotedOpen = "Vec(':";
  constexpr std::string_view quotedClose = "')";
  // The quoted form is tried first. Text that begins like it but does not match in full falls
  // through to the ':' test and is refused there.
  if (text.substr(at, quotedOpen.size()) == quotedOpen) {
    const std::size_t start = at + quotedOpen.size();
    // The name ends at the first "')", so a name holding that pair cannot be written even when
    // quoted.
    const std::size_t end = text.find(quotedClose, start);
    if (end == std::string_view::npos || end == start)
      return false;
    name = YString(text.substr(start, end - start));
    at = end + quotedClose.size();
    return true;
  }
  if (at >= text.size() || text[at] != ':')
    return false;
  const std::size_t start = ++at;
  while (at < text.size() && !kAliasOperatorByte[static_cast<unsigned char>(text[at])])
    ++at;
  if (at == start)
    return false;
  name = YString(text.substr(start, at - start));
  return true;
}

} // namespace

// Accepts ":a + -Vec(':b-c')" as the terms a and negated b-c. No blank may stand between '-' and
// its reference, and ":a - :b" is refused because only '+' joins terms. On false, `terms` keeps
// those parsed before the failure.
bool vec_ParseAliasExpression(std::string_view text, std::vector<AliasTerm>& terms) {
  terms.clear();
  std::size_t at = 0;
  for (;;) {
    AliasTerm term;
    skipBlanks(text, at);
    if (at < text.size() && text[at] == '-') {
      term.negated = true;
      ++at;
    }
    if (!parseReference(text, at, term.name))
      return false;
    terms.push_back(std::move(term));
    skipBlanks(text, at);
    if (at == text.size())
      return true;
    if (text[at] != '+')
      return false;
    ++at;
  }
}

// Named parameters of waveforms.
#include "devices/pwls/PwlNamedParams.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "devices/pwls/PwlsCodes.h"
#include "platform/support/EngNumber.h"

// Fills a table of named parameters from a waveform's text and answers lookups on it. The
// constructor copies in the default texts, read overwrites those the text names, and value, given
// and integer work from the stored text at each call. Keeping text rather than numbers lets an
// empty entry mean that nothing was given.
bool pwlLooksNumeric(std::string_view word, bool leadingDot) {
  if (word.empty())
    return false;
  if (std::isdigit(static_cast<unsigned char>(word[0])))
    return true;
  if (word[0] != '-' && !(leadingDot && word[0] == '.'))
    return false;
  // Only the start of the word is tested, so "-.5" and "5n" pass, while a lone "-" runs off the
  // end and fails.
  std::size_t i = 1;
  while (i < word.size() && (word[i] == '-' || word[i] == '.'))
    ++i;
  return i < word.size() && std::isdigit(static_cast<unsigned char>(word[i]));
}

std::vector<std::string> pwlSplitWords(std::string_view text) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ')
      ++i;
    const std::size_t start = i;
    while (i < text.size() && text[i] != ' ')
      ++i;
    if (i > start)
      words.emplace_back(text.substr(start, i - start));
  }
  return words;
}

PwlNamedParamTable::PwlNamedParamTable(std::initializer_list<PwlNamedParam> params) {
  for (const PwlNamedParam& p : params)
    entries_.push_back({p, p.defaultText});
}

int PwlNamedParamTable::read(const YString& text, YString& error) {
  const std::vector<std::string> words = pwlSplitWords(text.view());
  for (std::size_t i = 0; i < words.size(); ++i)
    for (Entry& e : entries_) {
      if (!sp_EqualNoCase(words[i], e.param.name))
        continue;
      if (i + 1 >= words.size())
        break;
      // Advancing i here keeps the value word from being tried as a name. Words that match no name
      // are skipped, and a repeated name takes its last value.
      const std::string& valueText = words[++i];
      // A value that overflows to infinity would stop the generator's time
      // from moving forward, so it is refused like text that is no number.
      if (!pwlLooksNumeric(valueText) || !std::isfinite(sp_ConvertEngToReal(valueText.c_str()))) {
        error = YString(std::string("Unexpected value after '") +
                        (e.param.messageName ? e.param.messageName : e.param.name) + "': " + valueText);
        return pwlsSyntax;
      }
      e.text = valueText;
      break;
    }
  return pwlsOk;
}

const PwlNamedParamTable::Entry& PwlNamedParamTable::entry(std::string_view name) const {
  for (const Entry& e : entries_)
    if (name == e.param.name)
      return e;
  std::abort(); // a name outside the table is a programming error
}

double PwlNamedParamTable::value(std::string_view name) const { return sp_ConvertEngToReal(entry(name).text.c_str()); }

// A parameter with a default text counts as given even when the waveform never names it; only an
// empty default can show the difference.
bool PwlNamedParamTable::given(std::string_view name) const { return !entry(name).text.empty(); }

// The limits are tested before the cast because converting an out-of-range double to int is
// undefined; 2.9 gives 2 and 1e12 gives the largest int.
int PwlNamedParamTable::integer(std::string_view name) const {
  const double v = std::trunc(value(name));
  if (v >= static_cast<double>(std::numeric_limits<int>::max()))
    return std::numeric_limits<int>::max();
  if (v <= static_cast<double>(std::numeric_limits<int>::min()))
    return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

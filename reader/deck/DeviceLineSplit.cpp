// Device-line splitting.
#include "reader/deck/DeviceLineSplit.h"

#include "reader/line/NetlistTokens.h"

void splitDeviceLine(std::string& text, std::size_t& cursor, std::vector<YString>& tokens, std::size_t plainLast,
                     std::size_t bracketLast) {
  const char* base = text.c_str();
  const char* p = base + cursor;
  for (std::size_t i = 0; i <= plainLast; ++i) {
    const std::string_view token = nextNetlistToken(p);
    if (token.empty())
      break;
    tokens.emplace_back(token);
  }
  // With plainLast 2 and bracketLast 3 this allows 3 plain tokens, then 2 group-aware ones.
  const std::size_t groupTokens = bracketLast >= plainLast ? bracketLast - plainLast + 1 : 0;
  for (std::size_t i = 0; i < groupTokens; ++i) {
    const std::size_t remembered = static_cast<std::size_t>(p - base);
    std::string_view token = nextDeviceGroupToken(p);
    if (token.empty())
      break;
    // Blanks inside the group become '|', so "<a b>x" turns into "<a|b>x". The token is then read
    // again from its remembered start, now as one plain token; base and p are taken afresh because
    // the text was written to.
    if (token[0] == '<') {
      std::size_t at = text.find_first_not_of(kNetlistDelimiters, remembered);
      for (; at < text.size() && text[at] != '>'; ++at)
        if (text[at] == ' ')
          text[at] = '|';
      base = text.c_str();
      p = base + remembered;
      token = nextNetlistToken(p);
    }
    tokens.emplace_back(token);
  }
  // Stored as an offset, so it stays usable when the caller moves the text.
  cursor = static_cast<std::size_t>(p - base);
}

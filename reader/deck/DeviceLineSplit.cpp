// Device-line splitting.
#include "reader/deck/DeviceLineSplit.h"

#include "reader/line/NetlistTokens.h"
#include "platform/kelvar/Tokenizer.h"

void splitDeviceLine(std::string& text, std::size_t& cursor, std::vector<YString>& tokens, std::size_t plainLast,
                     std::size_t bracketLast) {
  const char* base = text.c_str();
  const char* p = base + cursor;
  for (std::size_t i = 0; i <= plainLast; ++i) {
    YString token = sp_GetToken(p, kNetlistDelimiters);
    if (token.isEmpty())
      break;
    tokens.push_back(std::move(token));
  }
  const std::size_t groupTokens = bracketLast >= plainLast ? bracketLast - plainLast + 1 : 0;
  for (std::size_t i = 0; i < groupTokens; ++i) {
    const std::size_t remembered = static_cast<std::size_t>(p - base);
    YString token = sp_GetQuotedToken(p, kNetlistDelimiters, "<>{}''\"\"");
    if (token.isEmpty())
      break;
    if (token[0] == '<') {
      std::size_t at = text.find_first_not_of(kNetlistDelimiters, remembered);
      for (; at < text.size() && text[at] != '>'; ++at)
        if (text[at] == ' ')
          text[at] = '|';
      base = text.c_str();
      p = base + remembered;
      token = sp_GetToken(p, kNetlistDelimiters);
    }
    tokens.push_back(std::move(token));
  }
  cursor = static_cast<std::size_t>(p - base);
}

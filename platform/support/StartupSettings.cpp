// Reads the start-up settings file line by line; blank lines and lines that
// start with ';' or '#' are comments.
#include "platform/support/StartupSettings.h"

#include <fstream>
#include <string>
#include <string_view>

#include "platform/support/PathNames.h"

namespace {
std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  // Text of blanks only must end here, as substr throws when its start is npos.
  if (first == std::string_view::npos)
    return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}
} // namespace

YString cfgman_GetStartupSetting(const char* section, const char* name) {
  if (section == nullptr || name == nullptr)
    return YString();
  std::ifstream file(std::string(sp_GetDefaultConfigFolder().c_str()) + "/startup.ini");
  bool inSection = false;
  std::string line;
  while (std::getline(file, line)) {
    const std::string_view text = trimmed(line);
    if (text.empty() || text.front() == ';' || text.front() == '#')
      continue;
    if (text.front() == '[') {
      const auto close = text.find(']');
      // For "[Run]" close is 4, so substr(1, 3) gives "Run". A heading without ']' still ends the
      // section before it.
      inSection = close != std::string_view::npos && sp_EqualNoCase(trimmed(text.substr(1, close - 1)), section);
      continue;
    }
    const auto equals = text.find('=');
    // The first '=' splits the line, so "a=b=c" gives "b=c" for "a"; the first match in the file
    // wins, even when its value is empty.
    if (inSection && equals != std::string_view::npos && sp_EqualNoCase(trimmed(text.substr(0, equals)), name))
      return YString(trimmed(text.substr(equals + 1)));
  }
  return YString();
}

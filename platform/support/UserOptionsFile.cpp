// Reading the user's option settings file.
#include "platform/support/UserOptionsFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/support/EchoText.h"
#include "platform/support/UserInputFile.h"
#include "platform/support/UserOptions.h"

namespace {

// Settings files are a few lines; a larger one is not a settings file.
constexpr std::uint64_t kMostBytes = std::uint64_t{1} << 20;

// Carriage returns count as blanks, so lines ending in \r\n read like those ending in \n. In " a b
// " the first kept position is 1 and the last 3, which gives 3 characters.
std::string trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos)
    return std::string();
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The file's text, read as any named input file is; false with the cause
// when it cannot be had, `missing` set when there is no such file.
bool readWhole(const std::string& path, std::string& text, std::string& cause, bool& missing) {
  struct stat info {};
  // Asked separately because UserInputFile gives its cause only as text, while the caller must
  // tell a missing file from an unreadable one.
  missing = stat(path.c_str(), &info) != 0 && errno == ENOENT;
  UserInputFile input(path.c_str(), "user options file", kMostBytes);
  if (!input.file()) {
    cause = input.cause();
    return false;
  }
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, input.file())) > 0;)
    text.append(buffer, got);
  // fread gives 0 at the end of the file and on an error alike; only the error flag tells them
  // apart.
  if (std::ferror(input.file())) {
    cause = input.overLimit() ? input.cause() : std::string(std::strerror(errno));
    return false;
  }
  return true;
}

} // namespace

YString sp_UserOptionsFilePath(const YString& configLocation) { return YString(configLocation.str() + "/options"); }

// A missing file counts as one without settings. Reading goes on after a bad line, so one pass
// reports the faults of the whole file, and the good lines take effect even when the result is
// false. Unknown and repeated options give only warnings and leave the result true.
bool sp_ReadUserOptionsFile(const YString& path, MessageHandler& messages) {
  std::string text, cause;
  bool missing = false;
  if (!readWhole(path.str(), text, cause, missing)) {
    if (missing)
      return true;
    messages.error("Cannot read the user options file '%s': %s", path, cause);
    return false;
  }
  // Editors that save UTF-8 may begin the file with a byte-order mark.
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  std::size_t start = text.compare(0, kByteOrderMark.size(), kByteOrderMark) == 0 ? kByteOrderMark.size() : 0;
  bool ok = true;
  int lineNumber = 0;
  // The line each option was last set on.
  std::unordered_map<std::string, int, NoCaseHash, NoCaseEqual> setOnLine;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // The last line may lack its newline; start then passes the end of the text and the loop
    // stops.
    if (end == std::string::npos)
      end = text.size();
    const std::string line = trimmed(text.substr(start, end - start));
    start = end + 1;
    ++lineNumber;
    if (line.empty() || line[0] == '#')
      continue;
    // Comment lines were skipped above, so control characters in them are not reported.
    if (const std::size_t at = sp_FindControlByte(line); at != std::string::npos) {
      messages.error("User options file '%s' line %d: control character %s in '%s'", path, lineNumber,
                     sp_EchoText(std::string_view(line).substr(at, 1)), sp_EchoText(line));
      ok = false;
      continue;
    }
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) {
      messages.error("User options file '%s' line %d: 'name=value' expected, found '%s'", path, lineNumber,
                     sp_EchoText(line));
      ok = false;
      continue;
    }
    // The line splits at its first equals sign, so a=b=c gives the option a the value b=c.
    const std::string name = trimmed(line.substr(0, equals));
    const std::string value = trimmed(line.substr(equals + 1));
    if (!sp_FindUserOption(name.c_str(), nullptr)) {
      messages.warning("User options file '%s' line %d: unknown option '%s' ignored", path, lineNumber,
                       sp_EchoText(name));
      continue;
    }
    if (const YString wrong = sp_CheckUserOptionSetting(name.c_str(), value.c_str()); !wrong.isEmpty()) {
      messages.error("User options file '%s' line %d: bad value '%s' for option '%s': %s", path, lineNumber,
                     sp_EchoText(value), sp_EchoText(name), wrong);
      ok = false;
      continue;
    }
    if (const auto [first, isNew] = setOnLine.try_emplace(name, lineNumber); !isNew) {
      messages.warning("User options file '%s' line %d: option '%s' set again (before on line %d): this value "
                       "replaces that one",
                       path, lineNumber, sp_EchoText(name), first->second);
      first->second = lineNumber;
    }
    // An empty value passes the check for a string option and erases its setting, so "name="
    // brings the default back.
    sp_SetUserOption(name.c_str(), value.c_str());
  }
  return ok;
}

// Reading the user's option settings file.
#include "platform/support/UserOptionsFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/support/UserOptions.h"

namespace {

// Settings files are a few lines; a larger one is not a settings file.
constexpr off_t kMostBytes = 1 << 20;

std::string trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos)
    return std::string();
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The file's text; false with the cause when it cannot be had.
bool readWhole(const std::string& path, std::string& text, std::string& cause, bool& missing) {
  // Non-blocking, so that a FIFO planted as the file cannot stop the start.
  const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) {
    missing = errno == ENOENT;
    cause = std::strerror(errno);
    return false;
  }
  struct stat info {};
  bool ok = fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kMostBytes;
  if (!ok)
    cause = S_ISREG(info.st_mode) ? "larger than 1 MB" : "not a regular file";
  char buffer[4096];
  for (ssize_t got = 1; ok && got > 0;) {
    got = read(descriptor, buffer, sizeof buffer);
    if (got < 0) {
      cause = std::strerror(errno);
      ok = false;
    } else {
      text.append(buffer, static_cast<std::size_t>(got));
    }
  }
  close(descriptor);
  return ok;
}

} // namespace

YString sp_UserOptionsFilePath(const YString& configLocation) { return YString(configLocation.str() + "/options"); }

bool sp_ReadUserOptionsFile(const YString& path, MessageHandler& messages) {
  std::string text, cause;
  bool missing = false;
  if (!readWhole(path.str(), text, cause, missing)) {
    if (missing)
      return true;
    messages.error("Cannot read the user options file '%s': %s", path, cause);
    return false;
  }
  bool ok = true;
  int lineNumber = 0;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos)
      end = text.size();
    const std::string line = trimmed(text.substr(start, end - start));
    start = end + 1;
    ++lineNumber;
    if (line.empty() || line[0] == '#')
      continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) {
      messages.error("User options file '%s' line %d: 'name=value' expected, found '%s'", path, lineNumber, line);
      ok = false;
      continue;
    }
    const std::string name = trimmed(line.substr(0, equals));
    const std::string value = trimmed(line.substr(equals + 1));
    UserOptionType type{};
    if (!sp_FindUserOption(name.c_str(), &type)) {
      messages.warning("User options file '%s' line %d: unknown option '%s' ignored", path, lineNumber, name);
      continue;
    }
    if (const YString wrong = sp_CheckUserOptionValue(type, value.c_str()); !wrong.isEmpty()) {
      messages.error("User options file '%s' line %d: bad value '%s' for option '%s': %s", path, lineNumber, value,
                     name, wrong);
      ok = false;
      continue;
    }
    sp_SetUserOption(name.c_str(), value.c_str());
  }
  return ok;
}

// The message for a file that could not be opened, with the system's reason.
#pragma once

#include <cerrno>
#include <cstring>
#include <string>

enum class OpenMode { Read, Write };

inline std::string fileOpenMessage(const std::string& path, OpenMode mode, const std::string& reason) {
  return "Cannot open file '" + path + "' for " + (mode == OpenMode::Read ? "reading" : "writing") + ": " + reason;
}

inline std::string fileOpenMessage(const std::string& path, OpenMode mode, int error = errno) {
  return fileOpenMessage(path, mode, std::string(std::strerror(error)));
}

// Points TMPDIR at a folder for the lifetime of the object, so that the data
// files of runs that name none go there; the previous TMPDIR, or its absence,
// comes back afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

class TempDataFolder {
public:
  // Creates the folder when it does not exist.
  explicit TempDataFolder(const std::string& folder) {
    const char* previous = std::getenv("TMPDIR");
    hadPrevious_ = previous != nullptr;
    previous_ = previous ? previous : "";
    std::filesystem::create_directories(folder);
    setenv("TMPDIR", folder.c_str(), 1);
  }
  ~TempDataFolder() {
    if (hadPrevious_)
      setenv("TMPDIR", previous_.c_str(), 1);
    else
      unsetenv("TMPDIR");
  }
  TempDataFolder(const TempDataFolder&) = delete;
  TempDataFolder& operator=(const TempDataFolder&) = delete;

private:
  bool hadPrevious_;
  std::string previous_;
};

// Points the temporary data folder (the user option "TempDataDir") at a
// folder for the lifetime of the object, so that the data files of runs
// that name none go there; the previous setting comes back afterwards.
#pragma once

#include <filesystem>
#include <string>

#include "platform/support/UserOptions.h"

class TempDataFolder {
public:
  // Creates the folder, private as the temporary data folder must be.
  explicit TempDataFolder(const std::string& folder) : previous_(sp_GetStringOption("TempDataDir")) {
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    sp_SetUserOption("TempDataDir", folder.c_str());
  }
  ~TempDataFolder() { sp_SetUserOption("TempDataDir", previous_.c_str()); }
  TempDataFolder(const TempDataFolder&) = delete;
  TempDataFolder& operator=(const TempDataFolder&) = delete;

private:
  YString previous_;
};

// A private temporary folder for netlist and library files of one test.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

class NetlistFiles {
public:
  NetlistFiles() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ri-test-XXXXXX").string();
    folder_ = mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~NetlistFiles() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  NetlistFiles(const NetlistFiles&) = delete;
  NetlistFiles& operator=(const NetlistFiles&) = delete;

  // Writes a file (folders made as needed); returns its path.
  std::string write(const std::string& name, const std::string& text) const {
    const std::filesystem::path path = std::filesystem::path(folder_) / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }
  std::string path(const std::string& name) const { return (std::filesystem::path(folder_) / name).string(); }
  const std::string& folder() const { return folder_; }

private:
  std::string folder_;
};

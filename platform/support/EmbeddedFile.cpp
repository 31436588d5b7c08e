// Embedded files written under a private temporary folder.
#include "platform/support/EmbeddedFile.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/support/PathNames.h"

namespace {

// Keeps a name inside the folder: folder parts and leading dots are replaced.
std::string safeFileName(const YString& name) {
  std::string safe = name.str();
  for (char& c : safe)
    if (c == '/' || c == '\\')
      c = '_';
  if (safe.empty() || safe[0] == '.')
    safe.insert(safe.begin(), '_');
  return safe;
}

} // namespace

EmbeddedFileList::~EmbeddedFileList() {
  if (folder_.isEmpty())
    return;
  std::error_code ignored;
  std::filesystem::remove_all(folder_.str(), ignored);
}

FILE* EmbeddedFileList::createEmbeddedFile(const YString& name, const char* mode) {
  if (!findPath(name).isEmpty())
    return nullptr;
  if (folder_.isEmpty()) {
    std::string pattern = sp_TranslateSystemPath("%TEMPPATH%").str() + "/sim-embedded-XXXXXX";
    if (!mkdtemp(pattern.data()))
      return nullptr;
    folder_ = YString(pattern);
  }
  // The position in the list keeps names that map to the same file name apart.
  const std::string path = folder_.str() + "/" + std::to_string(files_.size()) + "-" + safeFileName(name);
  FILE* file = std::fopen(path.c_str(), mode);
  if (file)
    files_.push_back(EmbeddedFile(name, YString(path)));
  return file;
}

void EmbeddedFileList::record(const YString& name, const YString& path) {
  if (findPath(name).isEmpty())
    files_.push_front(EmbeddedFile(name, path));
}

YString EmbeddedFileList::findPath(const YString& name) const {
  for (const EmbeddedFile& file : files_)
    if (file == EmbeddedFile(name, YString()))
      return file.path();
  return YString();
}

// Shared device files and list-file requests of a circuit.
#include "kernel/CktFile.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "platform/support/PathNames.h"

namespace {

std::string fullPath(const char* name) {
  std::error_code error;
  std::filesystem::path p = std::filesystem::weakly_canonical(std::filesystem::absolute(name, error), error);
  return error ? std::string(name) : p.string();
}

// Paths are case-sensitive here, so only the mode ignores letter case: "a.txt"
// and "A.txt" are two files.
std::string keyOf(const std::string& path, const std::string& mode) {
  std::string key = path + '\n';
  for (char c : mode)
    key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return key;
}

// Opens streams that write (w, a or +) are shared through temporary files;
// plain readers each get their own stream of the real file.
bool isReadOnly(const std::string& mode) {
  return !mode.empty() && mode[0] == 'r' && mode.find('+') == std::string::npos;
}

std::string newTempPath() {
  std::string pattern = sp_TranslateSystemPath("%TEMPPATH%").str() + "/cktfileXXXXXX";
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0)
    return {};
  ::close(fd);
  return pattern;
}

// Copies a file to the end of `to` and deletes it (unless `keep`); a file that
// cannot be reopened is neither copied nor deleted.
void appendFile(const std::string& from, FILE* to, const char* readMode, bool keep = false) {
  FILE* in = std::fopen(from.c_str(), readMode);
  if (!in)
    return;
  for (int c; (c = std::fgetc(in)) != EOF;)
    std::fputc(c, to);
  std::fclose(in);
  if (!keep)
    std::remove(from.c_str());
}

} // namespace

CktFile::SharedFile* CktFile::find(const std::string& path, const std::string& mode) {
  auto it = files_.find(keyOf(path, mode));
  return it == files_.end() ? nullptr : &it->second;
}

FILE* CktFile::openShared(const std::string& path, const std::string& mode) {
  if (isReadOnly(mode)) {
    FILE* stream = std::fopen(path.c_str(), mode.c_str());
    if (stream)
      readers_[stream] = true;
    return stream;
  }
  const std::string key = keyOf(path, mode);
  SharedFile& shared = files_.try_emplace(key).first->second;
  if (shared.path.empty()) {
    shared.path = path;
    shared.mode = mode;
  }
  FILE* stream = nullptr;
  if (shared.users <= 0) {
    stream = std::fopen(path.c_str(), mode.c_str());
    if (stream) {
      shared.file = stream;
      shared.users = 1;
    }
  } else {
    const std::string temp = newTempPath();
    stream = temp.empty() ? nullptr : std::fopen(temp.c_str(), mode.c_str());
    if (stream) {
      shared.extraOpeners.push_back(TempFile{stream, temp});
      ++shared.users;
    } else if (!temp.empty()) {
      std::remove(temp.c_str());
    }
  }
  if (stream)
    handles_.try_emplace(stream, key);
  return stream;
}

void CktFile::release(SharedFile& shared) {
  if (shared.users <= 0)
    return;
  if (--shared.users > 0)
    return;
  for (TempFile& extra : shared.extraOpeners) {
    std::fclose(extra.file);
    if (shared.file)
      appendFile(extra.path, shared.file, "rb");
    else
      std::remove(extra.path.c_str());
  }
  shared.extraOpeners.clear();
  if (shared.file)
    std::fclose(shared.file);
  shared.file = nullptr;
}

FILE* CktFile::open(const char* name, const char* mode) {
  const std::string m(mode ? mode : "");
  if (name && sp_EqualNoCase(name, "<listfile>")) {
    if (static_cast<int>(listFileRequests.size()) >= kMaxListFileRequests)
      return nullptr;
    const std::string temp = newTempPath();
    if (temp.empty())
      return nullptr;
    listFileRequests.push_back(ListFileRequest{temp, m});
    return openShared(temp, m);
  }
  return openShared(fullPath(name ? name : ""), m);
}

void CktFile::close(FILE* stream) {
  if (auto reader = readers_.find(stream); reader != readers_.end()) {
    std::fclose(stream);
    readers_.erase(reader);
    return;
  }
  auto handle = handles_.find(stream);
  if (handle == handles_.end())
    return;
  const std::string key = handle->second;
  handles_.erase(handle);
  auto it = files_.find(key);
  if (it == files_.end())
    return;
  release(it->second);
  if (!it->second.file)
    files_.erase(it);
}

bool CktFile::onJobPhase(Circuit*, JOB*, int phase, MessageHandler*) {
  if (phase != 3)
    return true;
  for (const ListFileRequest& request : listFileRequests) {
    // A device may still hold its stream: take the text written so far and
    // start the file afresh, leaving the stream open for the device.
    if (SharedFile* shared = find(request.tempPath, request.mode); shared && shared->users > 0 && shared->file) {
      std::fflush(shared->file);
      std::error_code error;
      if (listFile && std::filesystem::file_size(request.tempPath, error) > 0 && !error) {
        std::fputs("\n", listFile);
        appendFile(request.tempPath, listFile, "r", true);
      }
      if (::ftruncate(::fileno(shared->file), 0) == 0)
        std::rewind(shared->file);
      continue;
    }
    if (!std::filesystem::exists(request.tempPath))
      continue;
    if (listFile) {
      std::fputs("\n", listFile);
      appendFile(request.tempPath, listFile, "r");
    } else {
      std::remove(request.tempPath.c_str());
    }
  }
  return true;
}

CktFile::~CktFile() {
  for (auto& [key, shared] : files_) {
    shared.users = 1; // the last use: merge every extra opener
    release(shared);
  }
  for (auto& [stream, unused] : readers_)
    std::fclose(stream);
  for (const ListFileRequest& request : listFileRequests)
    std::remove(request.tempPath.c_str());
}

FILE* devif_OpenFile(Circuit* circuit, const char* name, const char* mode) {
  return CKTlocalData<CktFile>(circuit)->open(name, mode);
}

void devif_CloseFile(Circuit* circuit, FILE* stream) { CKTlocalData<CktFile>(circuit)->close(stream); }

void CKTsetRunListFile(Circuit* circuit, FILE* listFile) { CKTlocalData<CktFile>(circuit)->listFile = listFile; }

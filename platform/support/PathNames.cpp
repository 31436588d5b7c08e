// Path splitting, logical paths and library names.
#include "platform/support/PathNames.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <string>

namespace {

// Turns path text into parts, full paths and program-relative folders. sp_TranslateSystemPath cuts
// off a leading logical name and asks logicalPath for its base, which comes from the environment,
// the executable's folder or the search for a share folder. sp_ResolveProgramFolder translates
// first and then sets what is still relative beside the executable. Names that are not recognised
// come back as they were given.
bool isDirectory(const std::string& path) {
  struct stat info{};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Works on the text alone: "/usr/bin" gives "/usr", "/usr" gives "/" and "bin" gives ".". Repeated
// calls therefore end at "/" or ".", which the loop in sp_FindShareFolder needs to stop.
std::string parentOf(const std::string& folder) {
  const std::size_t slash = folder.find_last_of('/');
  if (slash == std::string::npos)
    return ".";
  return slash == 0 ? "/" : folder.substr(0, slash);
}

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::string homeFolder() {
  std::string home = environment("HOME");
  // An unset and an empty HOME count alike; the user's password entry is asked only then.
  if (home.empty())
    if (const passwd* entry = getpwuid(getuid()))
      home = entry->pw_dir ? entry->pw_dir : "";
  return home;
}

std::string logicalPath(std::string_view logical) {
  if (sp_EqualNoCase(logical, "%EXEPATH%"))
    return sp_GetExecutableFolder().str();
  if (sp_EqualNoCase(logical, "%SHAREPATH%"))
    return sp_FindShareFolder(sp_GetExecutableFolder()).str();
  if (sp_EqualNoCase(logical, "%TEMPPATH%")) {
    const std::string tmp = environment("TMPDIR");
    return tmp.empty() ? "/tmp" : tmp;
  }
  if (sp_EqualNoCase(logical, "%QZDOCSPATH%")) {
    const std::string data = environment("XDG_DATA_HOME");
    return (data.empty() ? homeFolder() + "/.local/share" : data) + "/sim";
  }
  // Empty means an unknown name, and the caller then keeps the path as written.
  return std::string();
}

} // namespace

PathName sp_SplitPath(const char* path) {
  const std::string text = path ? path : "";
  PathName parts;
  const std::size_t slash = text.find_last_of('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  parts.folder = text.substr(0, nameStart);
  const std::string file = text.substr(nameStart);
  const std::size_t dot = file.find_last_of('.');
  // A dot in first place starts a hidden file's name, not an extension: ".profile" is all name,
  // while "a.tar.gz" splits into "a.tar" and ".gz".
  if (dot == std::string::npos || dot == 0) {
    parts.name = file;
  } else {
    parts.name = file.substr(0, dot);
    parts.extension = file.substr(dot);
  }
  return parts;
}

YString sp_GetFullPath(const YString& path) {
  if (path.isEmpty())
    return path;
  std::error_code error;
  // Made absolute first: a relative name none of whose parts exists stays
  // relative otherwise.
  const std::filesystem::path absolute = std::filesystem::absolute(path.str(), error);
  if (error)
    return path;
  // The weak form accepts a path whose last parts do not exist yet, so a file still to be written
  // gets a full path too.
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(absolute, error);
  if (error)
    return path;
  return YString(canonical.string());
}

YString sp_GetExecutableFolder() {
  char buffer[4096];
  // readlink adds no terminating zero, so the string is built from the returned length.
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0)
    return YString(".");
  return YString(parentOf(std::string(buffer, static_cast<std::size_t>(n))));
}

YString sp_FindShareFolder(const char* startFolder) {
  std::string folder = startFolder && *startFolder ? startFolder : ".";
  // With a trailing '/' kept, the first parentOf would only strip it and the same folder would be
  // searched twice.
  while (folder.size() > 1 && folder.back() == '/')
    folder.pop_back();
  for (std::string d = folder;; d = parentOf(d)) {
    const std::string candidate = (d == "/" ? "" : d) + "/share";
    if (isDirectory(candidate))
      return YString(candidate);
    // Tested after the candidate, so the last folder is searched as well: "a/b" tries "a/b/share",
    // "a/share" and "./share".
    if (d == "/" || d == ".")
      break;
  }
  return YString(folder + "/../share");
}

YString sp_TranslateSystemPath(const char* path) {
  const std::string text = path ? path : "";
  if (text.size() < 2 || text[0] != '%')
    return YString(text);
  const std::size_t close = text.find('%', 1);
  // The closing '%' must end the path or stand before a '/': "%TEMPPATH%/x" is translated,
  // "%TEMPPATH%x" is not.
  if (close == std::string::npos || (close + 1 < text.size() && text[close + 1] != '/'))
    return YString(text);
  const std::string base = logicalPath(std::string_view(text).substr(0, close + 1));
  if (base.empty())
    return YString(text);
  return YString(base + text.substr(close + 1));
}

YString sp_ResolveProgramFolder(const char* folder) {
  const YString translated = sp_TranslateSystemPath(folder);
  // An empty folder stays empty instead of becoming the program's folder.
  if (translated.isEmpty() || translated[0] == '/')
    return translated;
  return YString(sp_GetExecutableFolder().str() + "/" + translated.str());
}

YString sp_CrackSharedLibraryName(const char* path) {
  const PathName parts = sp_SplitPath(path);
  std::string file = parts.name.str() + parts.extension.str();
  if (file.compare(0, 3, "lib") == 0 && file.size() > 3)
    file.erase(0, 3);
  const std::size_t so = file.find(".so");
  // "libfoo.so.1.2" has become "foo.so.1.2" here and gives "foo". In "foo.sock" the 's' 'o' is
  // followed by 'c', so the last dot decides.
  if (so != std::string::npos && so > 0 && (so + 3 == file.size() || file[so + 3] == '.'))
    return YString(file.substr(0, so));
  const std::size_t dot = file.find_last_of('.');
  return YString(dot == std::string::npos || dot == 0 ? file : file.substr(0, dot));
}

YString sp_GetDefaultConfigFolder() {
  const std::string config = environment("XDG_CONFIG_HOME");
  return YString((config.empty() ? homeFolder() + "/.config" : config) + "/sim");
}

// Choosing the list file's place.
#include "runcontrol/ListFilePlace.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/support/MessageHandler.h"
#include "platform/support/OutputFile.h"
#include "platform/support/PathNames.h"
#include "platform/support/TempData.h"
#include "platform/support/UniqueFile.h"

namespace {

// A new file "<name>_<unique>.out" in the temporary data folder, made
// exclusively and never through a link; empty with the cause otherwise.
// It is the user's to read after the run and so never removed with it.
YString newTemporaryListFile(const YString& derivedPath, std::string& cause) {
  const YString folder = sp_TempDataFolder(&cause);
  if (folder.isEmpty())
    return YString();
  const PathName parts = sp_SplitPath(derivedPath.c_str());
  std::string made;
  const int descriptor = sp_CreateUniqueFile(folder.str() + "/" + parts.name.str() + "_", ".out", made, 0600);
  if (descriptor < 0) {
    cause = "Cannot create a file in the temporary data folder '" + folder.str() + "': " + std::strerror(errno);
    return YString();
  }
  close(descriptor);
  return YString(made);
}

} // namespace

YString placeListFile(const YString& derivedPath, MessageHandler& handler) {
  if (sp_CanOpenOutput(derivedPath))
    return derivedPath;
  const YString failure = sp_OutputFailure(derivedPath, "list file", errno);
  std::string cause;
  const YString moved = newTemporaryListFile(derivedPath, cause);
  if (moved.isEmpty())
    handler.error("%s; %s", failure, cause);
  else
    handler.warning("%s; the list file goes to '%s'", failure, moved);
  return moved;
}

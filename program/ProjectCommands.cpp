// The project commands "_SimOpenProject" and "_SimCloseProject".
#include "program/ProjectCommands.h"

#include <cstdio>
#include <sys/stat.h>

#include "program/ConfigLocation.h"
#include "platform/support/ArgSwitch.h"
#include "platform/support/AutoFunc.h"
#include "platform/support/PathNames.h"
#include "platform/commands/ScpCommand.h"
#include "runcontrol/CommandUsage.h"

namespace {

constexpr int kCannotRead = 2;
constexpr int kNoProject = 3;

// A folder opens for reading here but cannot be read as a project file.
bool readableFile(const YString& path) {
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (!file)
    return false;
  struct stat status {};
  const bool regular = fstat(fileno(file), &status) == 0 && !S_ISDIR(status.st_mode);
  std::fclose(file);
  return regular;
}

} // namespace

bool openProject(const YString& file, int* error) {
  *error = 0;
  YString path = sp_GetFullPath(file);
  if (!readableFile(path)) {
    *error = kCannotRead;
    return false;
  }
  // Opening a project over an open one replaces it at the same level.
  if (configLevel() == 0)
    raiseConfigLevel();
  setConfigLocation(YString("PATH;" + path.str()));
  executeAutoFunction("ProjectChange", &path);
  return true;
}

bool closeProject(int* error) {
  *error = 0;
  if (configLevel() <= 0) {
    *error = kNoProject;
    return false;
  }
  YString none;
  executeAutoFunction("ProjectChange", &none);
  lowerConfigLevel();
  return true;
}

namespace {

constexpr const char* kProjectUsage = "<project-file>";

COMERROR simOpenProject(int argc, char** argv, YRef<MessageHandler>, MessageHandler& messages,
                        const ScpParseContext&, LexArgs*) {
  const WordArray words(argc, argv);
  if (answerUsage(words, argv[0], kProjectUsage, messages))
    return 1;
  // Without a file name the working folder would be taken for the project.
  if (words.count() < 1) {
    reportBadArguments(argv[0], kProjectUsage, messages);
    return 1;
  }
  int error = 0;
  return openProject(words[0], &error) ? 0 : 1;
}

COMERROR simCloseProject(int, char**, YRef<MessageHandler>, MessageHandler&, const ScpParseContext&, LexArgs*) {
  int error = 0;
  return closeProject(&error) ? 0 : 1;
}

const ScpCommandDef kSimOpenProject("_SimOpenProject", simOpenProject, 8, SCP_HERE);
const ScpCommandDef kSimCloseProject("_SimCloseProject", simCloseProject, 8, SCP_HERE);

} // namespace

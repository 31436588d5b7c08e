// Style sheets read from files (Latin-1, to the first NUL byte) or given as
// text, set on the widgets application; without one there is nothing to style.
#include "program/StyleSheet.h"

#include <fstream>
#include <iterator>
#include <string>

#include "program/QtApplication.h"
#include "platform/support/ArgSwitch.h"
#include "platform/support/PathNames.h"
#include "platform/support/UserOptions.h"
#include "platform/commands/ScpCommand.h"

namespace {

// The application that styles its widgets, or null.
const QtApplication* styledApplication() {
  const QtApplication* application = runningQtApplication();
  return application && application->setStyleSheet ? application : nullptr;
}

// The file's text to its first NUL byte; a file that cannot be read gives none.
std::string styleSheetFile(const char* path) {
  std::ifstream file(path, std::ios::binary);
  std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  return text.substr(0, text.find('\0'));
}

COMERROR loadSimulatorStyleSheet(int argc, char** argv, YRef<MessageHandler>, MessageHandler&,
                                 const ScpParseContext&, LexArgs*) {
  const QtApplication* application = styledApplication();
  if (!application)
    return 0;
  const ArgSwitch file(argc, argv, "file", 1);
  const ArgSwitch direct(argc, argv, "direct", 1);
  const ArgSwitch clear(argc, argv, "clear", 0);
  if (clear)
    application->setStyleSheet(std::string(), false);
  if (file)
    application->setStyleSheet(styleSheetFile(file[0].c_str()), true);
  else
    application->setStyleSheet(direct ? direct[0].str() : std::string(), false);
  return 0;
}

const ScpCommandDef kLoadStyleSheet("LoadSimulatorStyleSheet", loadSimulatorStyleSheet, 8, SCP_HERE);

} // namespace

void loadStartupStyleSheet() {
  const QtApplication* application = styledApplication();
  if (!application)
    return;
  const YString path = sp_TranslateSystemPath(("%SHAREPATH%/ui/" + sp_GetStringOption("SystemStyle").str()).c_str());
  application->setStyleSheet(styleSheetFile(path.c_str()), true);
}

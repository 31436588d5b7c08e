// Style sheets read from files (Latin-1, to the first NUL byte) or given as
// text, set on the widgets application; without one there is nothing to style.
// The sheet is set through the application's property, so that the program
// itself needs no widget library.
#include "program/StyleSheet.h"

#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <QVariant>

#include "platform/kelvar/ArgSwitch.h"
#include "platform/kelvar/PathNames.h"
#include "platform/kelvar/UserOptions.h"
#include "platform/prandle/ScpCommand.h"

namespace {

QString styleSheetFile(const char* path) {
  QFile file(QString::fromLocal8Bit(path));
  if (!file.open(QIODevice::ReadOnly))
    return QString();
  const QByteArray bytes = file.readAll();
  return QString::fromLatin1(bytes.constData(), static_cast<int>(qstrnlen(bytes.constData(), bytes.size())));
}

void setStyleSheet(const QString& sheet) {
  QCoreApplication* application = QCoreApplication::instance();
  if (application && application->inherits("QApplication"))
    application->setProperty("styleSheet", QVariant(sheet));
}

COMERROR loadSimulatorStyleSheet(int argc, char** argv, YRef<MessageHandler>, MessageHandler&,
                                 const ScpParseContext&, LexArgs*) {
  const ArgSwitch file(argc, argv, "file", 1);
  const ArgSwitch direct(argc, argv, "direct", 1);
  const ArgSwitch clear(argc, argv, "clear", 0);
  if (clear)
    setStyleSheet(QString());
  QString sheet;
  if (file)
    sheet = styleSheetFile(file[0].c_str());
  else if (direct)
    sheet = QString::fromUtf8(direct[0].c_str());
  setStyleSheet(sheet);
  return 0;
}

const ScpCommandDef kLoadStyleSheet("LoadSimulatorStyleSheet", loadSimulatorStyleSheet, 8, SCP_HERE);

} // namespace

void loadStartupStyleSheet() {
  const YString path = sp_TranslateSystemPath(("%SHAREPATH%/ui/" + sp_GetStringOption("SystemStyle").str()).c_str());
  setStyleSheet(styleSheetFile(path.c_str()));
}

// Qt's message handler for the program.
#include "program/QtMessages.h"

#include <QString>

#include <cstdio>
#include <cstdlib>

// Everything below fatal is dropped; the text is converted to the local 8-bit encoding for the
// terminal.
void qtMessageHandler(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (type != QtFatalMsg)
    return;
  std::fprintf(stderr, "Fatal: %s\n", text.toLocal8Bit().constData());
  std::abort();
}

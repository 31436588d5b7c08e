// What the program does with Qt's own diagnostic messages.
#pragma once

#include <QtGlobal>

// Drops debug, warning, critical and information messages; a fatal message is
// written to standard error as "Fatal: <text>" and ends the process.
void qtMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& text);

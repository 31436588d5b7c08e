// The window module's export: the table of what the program calls in it.
#include "program/WindowModule.h"

#include <QApplication>
#include <QIcon>

#include "program/StatusWindow.h"

namespace {

QCoreApplication* makeApplication(int& argc, char** argv) {
  auto* application = new QApplication(argc, argv);
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/app16ico.png")));
  QApplication::setQuitOnLastWindowClosed(false);
  return application;
}

const WindowModule kModule{makeApplication, createStatusWindow, execCommandInStatusWindow};

} // namespace

extern "C" __attribute__((visibility("default"))) const WindowModule* simwindow_Module() { return &kModule; }

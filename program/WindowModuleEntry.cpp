// The window module's export: the table of what the program calls in it.
#include "program/WindowModule.h"

#include <QApplication>
#include <QIcon>

#include "program/QtEventLoop.h"
#include "program/StatusWindow.h"

namespace {

// The widgets application, with the program's window icon, that stays up
// when its last window closes.
void start(int& argc, char** argv) {
  prepareQtApplication();
  adoptQtApplication(new QApplication(argc, argv));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/app16ico.png")));
  QApplication::setQuitOnLastWindowClosed(false);
}

void setStyleSheet(const std::string& text, bool latin1) {
  const int length = static_cast<int>(text.size());
  qApp->setStyleSheet(latin1 ? QString::fromLatin1(text.data(), length) : QString::fromUtf8(text.data(), length));
}

const QtApplication kApplication{start,        endQtApplication, execQtApplication, quitQtApplication, processQtEvents,
                                 watchReadableFromQt, postToQtLoop, setStyleSheet};
const WindowModule kModule{&kApplication, createStatusWindow, execCommandInStatusWindow};

} // namespace

extern "C" __attribute__((visibility("default"))) const WindowModule* simwindow_Module() { return &kModule; }

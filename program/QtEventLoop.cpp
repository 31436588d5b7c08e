// The application's life and its event loop over Qt Core.
#include "program/QtEventLoop.h"

#include <QSocketNotifier>

#include "program/QtMessages.h"

namespace {

// One QCoreApplication is owned here for the whole process, and the loop functions act on it
// through Qt's static calls. Preparation comes first, then adoption of the made application;
// ending it destroys the object and leaves the holder empty.
std::unique_ptr<QCoreApplication>& application() {
  static std::unique_ptr<QCoreApplication> owned;
  return owned;
}

class NotifierWatch : public ReadableWatch {
public:
  NotifierWatch(int fd, std::function<void()> readable) : notifier_(fd, QSocketNotifier::Read) {
    // The connection keeps the call alive while it runs, even when the call ends the watch.
    QObject::connect(&notifier_, &QSocketNotifier::activated, [readable = std::move(readable)] { readable(); });
  }
  void setEnabled(bool enabled) override { notifier_.setEnabled(enabled); }

private:
  // Destroying the watch destroys the notifier, which ends the notifications.
  QSocketNotifier notifier_;
};

} // namespace

void prepareQtApplication() {
  qInstallMessageHandler(qtMessageHandler);
  // Qt honours this attribute only if it is set before the application object exists.
  QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
}

void adoptQtApplication(QCoreApplication* made) { application().reset(made); }

void endQtApplication() { application().reset(); }

int execQtApplication() { return QCoreApplication::exec(); }

void quitQtApplication() { QCoreApplication::quit(); }

void processQtEvents() { QCoreApplication::processEvents(); }

std::unique_ptr<ReadableWatch> watchReadableFromQt(int fd, std::function<void()> readable) {
  return std::make_unique<NotifierWatch>(fd, std::move(readable));
}

void postToQtLoop(std::function<void()> call) {
  // Queued, so the call runs on a later pass of the loop, never inside this function; the
  // application must already exist.
  QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(call), Qt::QueuedConnection);
}

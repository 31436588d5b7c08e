// The window's status object, the process's window and its placement.
#include "program/StatusWindow.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "program/ConfigSettings.h"
#include "program/FrontEndChannel.h"
#include "program/SimDialog.h"
#include "program/SimMessageHandler.h"
#include "platform/support/AutoFunc.h"
#include "platform/support/Seconds.h"
#include "platform/support/UserQuestion.h"

namespace {

// The process's one status window, shared by the functions below. createStatusWindow fills the
// pointer and destroyStatusWindow empties it; while it is null, posted messages and commands are
// dropped and makeGuiStatus returns null. Each user loads it once into a local, so that the test
// and the use see the same pointer.
std::atomic<SimDialog*> statusWindow{nullptr};

// The user's yes/no question as a warning box over the window, shown on the
// GUI thread: a run on another thread waits there for the answer.
bool askInWindow(const char* question, const char* title) {
  QCoreApplication* application = QCoreApplication::instance();
  // Without an application object no box can be shown, so the answer counts as No.
  if (!application)
    return false;
  bool yes = false;
  // Capturing `yes` by reference works because both ways of calling this finish before askInWindow
  // returns.
  const auto ask = [&] {
    SimDialog* window = statusWindow.load();
    QWidget* parent = window && window->isVisible() ? window : nullptr;
    yes = QMessageBox::warning(parent, QString::fromUtf8(title), QString::fromUtf8(question),
                               QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
  };
  // A blocking queued call to the caller's own thread would deadlock, so the GUI thread asks
  // directly. From another thread the box appears only once the GUI thread's event loop takes up
  // the call.
  if (QThread::currentThread() == application->thread())
    ask();
  else
    QMetaObject::invokeMethod(application, ask, Qt::BlockingQueuedConnection);
  return yes;
}

void destroyStatusWindow() {
  // The question is withdrawn before the window goes. The exchange leaves null behind, so a second
  // call deletes nothing.
  sp_InstallUserQuestion(UserInterface::Window, nullptr);
  delete statusWindow.exchange(nullptr);
}

SimulatorStatusInterface* makeGuiStatus(const YString&) {
  SimDialog* window = statusWindow.load();
  return window ? new SimulatorStatusGui(window) : nullptr;
}

// A run polls here, so that the window is drawn and its buttons served while
// the run holds the main thread; with a front end its own poll does it.
void processWindowEvents(void*) {
  if (statusWindow.load() && !getFrontEndTransceiver() && QCoreApplication::instance())
    QCoreApplication::processEvents();
}

// The 0 is the statusKind that startModeTable gives the modes with a status window.
const StatusObjectMakerRegistration kGuiMaker(0, makeGuiStatus);
const AutoFunc kProcessWindowEvents("ProcessEvents", processWindowEvents, "processWindowEvents");

// One axis of the move onto a screen's free area.
int fitAxis(int position, int size, int start, int length) {
  // With a free area from 0 to 1000 and a size of 300, position -50 becomes 0, 600 stays, and 900
  // becomes 700.
  position = std::max(position, start);
  if (start + length >= position + size)
    return position;
  // A window larger than the free area is aligned with its start, so that its left or top edge
  // stays reachable.
  return size < length ? start + length - size : start;
}

// The 1LL makes the multiplication 64-bit; an empty intersection counts as 0.
long long area(const QRect& rect) { return rect.isEmpty() ? 0 : 1LL * rect.width() * rect.height(); }

} // namespace

void SimulatorStatusGui::start(double) { window_->start(); }
void SimulatorStatusGui::clearDisplay() { window_->clearDisplay(); }
void SimulatorStatusGui::showWindow() { window_->showWindow(); }
void SimulatorStatusGui::runStarted() { window_->runStarted(); }
void SimulatorStatusGui::setGroupLabelKind(bool stepTitle) { window_->setGroupLabelKind(stepTitle); }
void SimulatorStatusGui::raiseWindow() { window_->raiseWindow(); }

void SimulatorStatusGui::setProgressAt(int row, double value, double timeStep, double endValue) {
  window_->setProgressAt(row, value, timeStep, endValue);
}

// A true answer also starts the next period, so ask only when an update will follow.
bool SimulatorStatusGui::isUpdateDue() {
  const double now = seconds();
  if (now - lastUpdateTime_ < updatePeriod_)
    return false;
  lastUpdateTime_ = now;
  return true;
}

void SimulatorStatusGui::setProgress(double value, double timeStep, double endValue) {
  // The values are kept even when the display is not yet due, because groupEnded shows the last
  // ones.
  lastValue_ = value;
  lastTimeStep_ = timeStep;
  if (isUpdateDue())
    window_->setProgressAt(0, value, timeStep, endValue);
}

void SimulatorStatusGui::setActivityAt(int row, const char* text) { window_->setActivityAt(row, text); }
void SimulatorStatusGui::setActivity(const char* text) { window_->setActivityAt(0, text); }

void SimulatorStatusGui::beginAnalysisTimed(const char* analysisName, const char* axisName, double endValue) {
  window_->beginAnalysisTimed(analysisName, axisName, endValue);
}

void SimulatorStatusGui::beginAnalysis(const char* analysisName, const char* axisName) {
  window_->beginAnalysis(analysisName, axisName);
}

void SimulatorStatusGui::setStepAt(int row, const char* text) { window_->setStepAt(row, text); }
void SimulatorStatusGui::setStep(const char* text) { window_->setStepAt(0, text); }
void SimulatorStatusGui::setDcopModeAt(int row, const char* mode) { window_->setDcopModeAt(row, mode); }
void SimulatorStatusGui::setDcopMode(const char* mode) { window_->setDcopModeAt(0, mode); }
void SimulatorStatusGui::setDcopValueAt(int row, double value) { window_->setDcopValueAt(row, value); }
void SimulatorStatusGui::setDcopValue(double value) { window_->setDcopValueAt(0, value); }
void SimulatorStatusGui::setRowComplete(int row) { window_->setRowComplete(row); }
void SimulatorStatusGui::runFinished() { window_->runFinished(); }
void SimulatorStatusGui::setStatusText(const char* text) { window_->setStatusText(text); }
void SimulatorStatusGui::setRowStatus(int row, const char* text) { window_->setRowStatus(row, text); }
void SimulatorStatusGui::setNetlistName(const char* path) { window_->setNetlistName(path); }
// Goes past the period check, so the final values reach row 0 even if setProgress held them back.
void SimulatorStatusGui::groupEnded() { window_->setProgressAt(0, lastValue_, lastTimeStep_, 0.0); }
void SimulatorStatusGui::setGroupName(const char* name) { window_->setGroupName(name); }

void SimulatorStatusGui::fatalError(const char* message) {
  QMessageBox box(QMessageBox::Critical, QCoreApplication::translate("SimDialog", "Fatal Exit"),
                  QString::fromLatin1(message ? message : ""), QMessageBox::Ok);
  box.setWindowIcon(QApplication::windowIcon());
  box.exec();
}

void SimulatorStatusGui::disablePause() { window_->disablePause(); }
void SimulatorStatusGui::applyResizeMode() { window_->applyResizeMode(); }
void SimulatorStatusGui::setProcessCount(int count) { window_->setProcessCount(count); }

void SimulatorStatusGui::setCellText(int row, const char* text, int column) {
  window_->setCellText(row, text, column);
}

// The text is ignored; the label only changes to its non-step form.
void SimulatorStatusGui::setGroupLabelText(const char*) { window_->setGroupLabelKind(false); }

QPoint fitToScreens(const std::vector<ScreenArea>& screens, QPoint position, QSize size) {
  const QRect window(position, size);
  long long visible = 0;
  long long largest = 0;
  std::size_t best = 0;
  for (std::size_t i = 0; i < screens.size(); ++i) {
    if (!screens[i].geometry.intersects(window))
      continue;
    // Only the part in the available area counts, so a window behind a task bar is not taken as
    // fully visible.
    const long long part = area(window.intersected(screens[i].available));
    visible += part;
    // On a tie the earlier screen stays; with no visible part at all, the first screen is used.
    if (part > largest) {
      largest = part;
      best = i;
    }
  }
  // The sum over screens lets a window straddle two of them: a 400 by 300 window with 70000 and
  // 50000 pixels visible reaches its 120000 and stays put. The empty test also protects the index
  // below.
  if (screens.empty() || visible >= area(window))
    return position;
  const QRect& free = screens[best].available;
  return {fitAxis(position.x(), size.width(), free.left(), free.width()),
          fitAxis(position.y(), size.height(), free.top(), free.height())};
}

SimDialog* placeStatusWindow(bool async) {
  auto* window = new SimDialog(async);
  QPoint position;
  QSize stored(-1, -1);
  YString saved;
  int x = 0, y = 0, width = 0, height = 0;
  // A setting with fewer than four numbers is ignored as a whole.
  if (cfgman_GetConfigSetting(window->settingsSection(), "ScreenPos", &saved) &&
      std::sscanf(saved.c_str(), "%d %d %d %d", &x, &y, &width, &height) == 4) {
    position = QPoint(x, y);
    stored = QSize(width, height);
  } else if (const QScreen* first = QGuiApplication::screens().value(0)) {
    const QRect free = first->availableGeometry();
    // On a free area of 1920 by 1040 at the origin this gives (480, 780); a window 400 high is
    // then moved up to 640 by fitToScreens.
    position = QPoint(free.left() + free.width() / 4, free.top() + (3 * free.height()) / 4);
  }
  // Without a usable stored size, the window's present size is tested.
  const QSize tested = stored.width() > 0 && stored.height() > 0 ? stored : window->size();
  std::vector<ScreenArea> screens;
  for (const QScreen* screen : QGuiApplication::screens())
    screens.push_back({screen->geometry(), screen->availableGeometry()});
  window->move(fitToScreens(screens, position, tested));
  window->setRememberedSize(stored);
  return window;
}

void createStatusWindow(bool async) {
  SimDialog* window = placeStatusWindow(async);
  // The new window is already in place when the previous one, if any, is deleted.
  delete statusWindow.exchange(window);
  installStatusWindow(destroyStatusWindow);
  installStatusMessagePoster(postStatusMessage);
  sp_InstallUserQuestion(UserInterface::Window, askInWindow);
  if (async)
    window->show();
}

SimDialog* getStatusWindow() { return statusWindow.load(); }

void execCommandInStatusWindow(const YString& command, bool guiAction) {
  SimDialog* window = statusWindow.load();
  if (!window)
    return;
  window->show();
  // The command is posted before the loop starts and waits in the queue until exec delivers it; Qt
  // then deletes the event. The call returns only when the loop ends.
  QCoreApplication::postEvent(window, new CommandEvent(command, guiAction));
  QCoreApplication::exec();
}

void postStatusMessage(const char* text) {
  // postEvent may be called from any thread, so a message from a running simulation reaches the
  // window through its event loop.
  if (SimDialog* window = statusWindow.load())
    QCoreApplication::postEvent(window, new StatusMessageEvent(text));
}

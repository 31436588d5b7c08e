// The status window fed by its status object: a transient's progress and the
// analysis names, the list rows, the title and the pause button through a
// run's states, Escape, the close cases, the messages of a stand-alone run and
// the shortening of the netlist path.
#include "program/tests/WindowTestApplication.h"

#include <QLabel>
#include <QCheckBox>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QTreeWidget>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "program/CommandExecution.h"
#include "program/SimDialog.h"
#include "program/SimMessageHandler.h"
#include "program/StatusWindow.h"
#include "platform/support/Seconds.h"

namespace status_window_test {

namespace {

// A label that is missing or renamed gives a null pointer here, which ends the test program rather
// than failing one expectation.
QString labelText(const SimDialog& window, const char* name) {
  return window.findChild<QLabel*>(QLatin1String(name))->text();
}

QTreeWidget* list(const SimDialog& window) {
  return window.findChild<QTreeWidget*>(QStringLiteral("multiCoreStatusListView"));
}

// The row must exist: topLevelItem gives null for an index outside the list, and the result is
// used unchecked.
QString cell(const SimDialog& window, int row, int column) {
  return list(window)->topLevelItem(row)->text(column);
}

QString pauseButtonText(const SimDialog& window) {
  return window.findChild<QPushButton*>(QStringLiteral("pauseButton"))->text();
}

using StatusWindow = WindowTestApplication;

TEST_F(StatusWindow, ShowsATransientsProgressAndTheAnalysisNames) {
  SimDialog window(true);
  SimulatorStatusGui status(&window);
  // The argument is the refresh period in seconds. Progress that arrives sooner after the last
  // shown progress is held back, which the waits below rely on.
  status.start(0.2);
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(window.windowTitle(), "Simulator - Ready");
  status.setNetlistName("/tmp/rc.net");
  status.setGroupName("tran1");
  status.beginAnalysisTimed("Transient", "Time", 1e-3);
  status.setActivity("Simulating");
  // The arguments are the value reached, the step and the end. They are shown with unit suffixes:
  // 250e-6 becomes "250u" in column 4 and 2e-6 becomes "2u" in column 5.
  status.setProgress(250e-6, 2e-6, 1e-3);
  EXPECT_EQ(labelText(window, "analysisLabel"), "Transient");
  EXPECT_EQ(labelText(window, "refLimitLabel"), "1m");
  EXPECT_EQ(labelText(window, "groupLabel"), "tran1");
  EXPECT_EQ(labelText(window, "netlistLabel"), "/tmp/rc.net");
  EXPECT_EQ(labelText(window, "toGroupLabel"), "To Group :");
  EXPECT_EQ(list(window)->headerItem()->text(4), "Time");
  EXPECT_EQ(cell(window, 0, 2), "Simulating");
  EXPECT_EQ(cell(window, 0, 4), "250u");
  EXPECT_EQ(cell(window, 0, 5), "2u");

  // Progress at once after shown progress waits for the period; the group's
  // end shows the last.
  status.setProgress(500e-6, 4e-6, 1e-3);
  EXPECT_EQ(cell(window, 0, 4), "250u");
  status.groupEnded();
  EXPECT_EQ(cell(window, 0, 4), "500u");
  // The loop waits 0.21 s, just over the period of 0.2 s, so the next progress is due and must
  // show at once.
  const double shown = seconds();
  while (seconds() - shown < 0.21) {
  }
  // A negative step means that there is none to show, so its cell is emptied instead of keeping
  // the "4u" or "2u" of before.
  status.setProgress(750e-6, -1, 1e-3);
  EXPECT_EQ(cell(window, 0, 4), "750u");
  EXPECT_EQ(cell(window, 0, 5), "");

  // The same analysis in other letters keeps its name; the axis and the end follow each start.
  status.beginAnalysis("TRANSIENT", "Frequency");
  EXPECT_EQ(labelText(window, "analysisLabel"), "Transient");
  EXPECT_EQ(list(window)->headerItem()->text(4), "Frequency");
  EXPECT_EQ(labelText(window, "refLimitLabel"), "");
  // A million is written "1Meg", since "1m" already stands for a thousandth, as in the limit of
  // the transient above.
  status.beginAnalysisTimed("AC", "Frequency", 1e6);
  EXPECT_EQ(labelText(window, "analysisLabel"), "AC");
  EXPECT_EQ(labelText(window, "refLimitLabel"), "1Meg");

  status.runFinished();
  EXPECT_EQ(window.windowTitle(), "Simulator - Complete");
  EXPECT_EQ(cell(window, 0, 6), "Complete");
  EXPECT_EQ(cell(window, 0, 2), "");
}

// Row 0 stays in the list whatever the count, so two processes give three rows and none gives one.
// Calls that name a row outside the list must neither crash nor write into another row, except
// that progress for a negative row goes to row 0.
TEST_F(StatusWindow, RowsOfOtherSimulationsAndRowsThatDoNotExist) {
  SimDialog window(true);
  SimulatorStatusGui status(&window);
  status.setProcessCount(2);
  ASSERT_EQ(list(window)->topLevelItemCount(), 3);
  EXPECT_EQ(cell(window, 2, 0), "2");
  // Progress for row -5 lands in row 0, while the activity for row -1 below is dropped. The two
  // calls treat a negative row differently, so one check cannot stand for both.
  status.setProgressAt(-5, 1.0, -1, 0.0);
  EXPECT_EQ(cell(window, 0, 4), "1");
  status.setProgressAt(3, 2.0, -1, 0.0);
  status.setActivityAt(-1, "lost");
  status.setCellText(1, "lost", 7);
  for (int row = 0; row < 3; ++row)
    for (int column = 1; column < SimDialog::kColumns; ++column)
      EXPECT_NE(cell(window, row, column), "lost");
  status.setStepAt(1, "Step 2/4");
  status.setDcopModeAt(1, "Source Stepping");
  // The mode and its value share one cell: "Source Stepping" and 0.25 are joined as "Source
  // Stepping 250m".
  status.setDcopValueAt(1, 0.25);
  EXPECT_EQ(cell(window, 1, 3), "Source Stepping 250m");
  status.setRowStatus(2, "Running");
  // Completing a row writes its status and leaves column 1 empty. It touches that row alone, so
  // row 2 still reads "Running".
  status.setRowComplete(1);
  EXPECT_EQ(cell(window, 1, 6), "Complete");
  EXPECT_EQ(cell(window, 1, 1), "");
  EXPECT_EQ(cell(window, 2, 6), "Running");
  status.setProcessCount(0);
  EXPECT_EQ(list(window)->topLevelItemCount(), 1);
  EXPECT_EQ(window.rowCount(), 1);
}

// The steps run in order on one window, and each builds on the state left by those before it. Once
// the pause is disabled the button stays at "Abort" through the later status texts, until
// clearDisplay brings "Pause" back. The status "Complete" does not change the title; in the test
// above, runFinished does.
TEST_F(StatusWindow, TitleAndPauseButtonFollowTheRunsStates) {
  struct Step {
    std::function<void(SimulatorStatusGui&)> operation;
    const char* title;
    const char* button;
  };
  const Step steps[] = {
      {[](SimulatorStatusGui& s) { s.start(0.2); }, "Simulator - Ready", "Pause"},
      {[](SimulatorStatusGui& s) { s.setStatusText("Running"); }, "Simulator - Running", "Pause"},
      {[](SimulatorStatusGui& s) { s.setStatusText("paused"); }, "Simulator - paused", "Resume"},
      {[](SimulatorStatusGui& s) { s.setStatusText("Running"); }, "Simulator - Running", "Pause"},
      {[](SimulatorStatusGui& s) { s.disablePause(); }, "Simulator - Running", "Abort"},
      {[](SimulatorStatusGui& s) { s.setStatusText("Pause requested"); }, "Simulator - Pause requested", "Abort"},
      {[](SimulatorStatusGui& s) { s.setStatusText("Running"); }, "Simulator - Running", "Abort"},
      {[](SimulatorStatusGui& s) { s.setStatusText("Complete"); }, "Simulator - Running", "Abort"},
      {[](SimulatorStatusGui& s) { s.clearDisplay(); }, "Simulator - Running", "Pause"},
  };
  SimDialog window(true);
  EXPECT_EQ(window.windowTitle(), "Simulator");
  SimulatorStatusGui status(&window);
  for (const Step& step : steps) {
    step.operation(status);
    EXPECT_EQ(window.windowTitle(), step.title);
    EXPECT_EQ(pauseButtonText(window), step.button);
  }
  // The table's last step was clearDisplay, which must also have emptied the status cell that
  // "Complete" had filled. Writing the status again shows that the text does reach the cell
  // although the title ignores it.
  EXPECT_EQ(cell(window, 0, 6), "");
  status.setStatusText("Complete");
  EXPECT_EQ(cell(window, 0, 6), "Complete");
}

// A window constructed with false ignores the calls a run makes, so it is neither shown nor
// retitled. Only the explicit showWindow brings it up.
TEST_F(StatusWindow, AWindowNotInUseStaysAwayFromRuns) {
  SimDialog window(false);
  SimulatorStatusGui status(&window);
  status.start(0.2);
  status.raiseWindow();
  status.runStarted();
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(window.windowTitle(), "Simulator");
  status.showWindow();
  EXPECT_TRUE(window.isVisible());
}

// The window of the process with the process's status object, and the
// current simulation that its buttons and keys act on.
class ProcessWindow : public WindowTestApplication {
protected:
  void SetUp() override {
    WindowTestApplication::SetUp();
    createStatusWindow(true);
    createStatusObject(0, YString());
    window = getStatusWindow();
    simulation = getCurrentSimulation();
    // This function takes the place of the question box, so a close never waits for a user. It
    // records the title and text joined by a bar, and it reads the answer when asked, so a test
    // can change its reply between two closes.
    window->setQuestion([this](const QString& title, const QString& text) {
      questions.push_back((title + '|' + text).toStdString());
      return answer;
    });
  }

  // Runs the event loop until the window ends it (0) or the time passes (7).
  static int loopResult(int milliseconds = 1000) {
    // The timer is local and stops when the function returns, so a guard left over from one loop
    // cannot end a later one. The code 7 tells running out of time from the window's own 0.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(7); });
    guard.start(milliseconds);
    return QCoreApplication::exec();
  }

  SimDialog* window = nullptr;
  Simulation* simulation = nullptr;
  std::vector<std::string> questions;
  bool answer = false;
};

TEST_F(ProcessWindow, EscapeAsksForAPauseAndTheButtonForAnAbortOnceNoPauseIsPossible) {
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(hasStatusWindow());
  getCurrentStatus()->start(0.2);
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  // sendEvent delivers the key before it returns, so the flags can be checked at once without
  // running the event loop.
  QCoreApplication::sendEvent(window, &escape);
  EXPECT_TRUE(simulation->pauseRequested);
  EXPECT_FALSE(simulation->abortRequested);
  EXPECT_EQ(window->windowTitle(), "Simulator - Pause requested");
  EXPECT_EQ(cell(*window, 0, 6), "Pause requested");

  // With the pause disabled, the same wish to stop becomes an abort. The status is first set back
  // to "Running", so that the new title must come from the click.
  getCurrentStatus()->disablePause();
  getCurrentStatus()->setStatusText("Running");
  window->findChild<QPushButton*>(QStringLiteral("pauseButton"))->click();
  EXPECT_TRUE(simulation->abortRequested);
  EXPECT_EQ(window->windowTitle(), "Simulator - Abort requested");
}

// The window's flag and the pause decide what is asked: a window made with true offers an abort,
// one made with false offers a pause, or an abort if no pause is possible. An accepted abort sets
// the pause request as well, as the first and fourth cases show. A refusal sets neither flag and
// keeps the window.
TEST_F(ProcessWindow, ClosingDuringARunAsksAndAbortsOrKeepsTheWindow) {
  struct Case {
    bool async;
    bool pauseAllowed;
    bool answer;
    const char* question;
    bool visibleAfter;
    bool pauseRequested;
    bool abortRequested;
  };
  const Case cases[] = {
      {true, true, true, "Aborting Run?|Closing this box will abort the simulation.\nDo you wish to continue?\n\n"
                         "Press \"Yes\" to abort\nPress \"No\" to continue run", false, true, true},
      // Letting the run go on keeps its window: the user can still stop it.
      {true, true, false, "Aborting Run?", true, false, false},
      {false, true, true, "Close Status Box?|The simulation must be paused before the box can be closed.\n\n"
                          "Press \"Yes\" to pause now\nPress \"No\" to continue run", false, true, false},
      {false, false, true, "Close Status Box?|The simulation must be aborted before the box can be closed.\n\n"
                           "Press \"Yes\" to abort now\nPress \"No\" to continue run", false, true, true},
      {false, true, false, "Close Status Box?", true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.question);
    // Each case needs a window of its own, since the flag is a constructor argument. The fixture's
    // window takes no part.
    SimDialog own(c.async);
    own.setQuestion([&](const QString& title, const QString& text) {
      questions.push_back((title + '|' + text).toStdString());
      return c.answer;
    });
    // The simulation is fetched again in each pass because the last line of the pass destroys it.
    // The second case expects both requests to be false, which would fail if the flags of the
    // first lived on. The fixture's own pointer must not be used after the first pass.
    Simulation* run = getCurrentSimulation();
    // A run in progress is what makes the close ask; without one the window closes with no
    // question.
    run->inProgress = true;
    own.show();
    if (!c.pauseAllowed)
      own.disablePause();
    questions.clear();
    own.close();
    // This must stop the test on failure, since the next line indexes the first question.
    ASSERT_EQ(questions.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The cases that give just the title rely on it.
    EXPECT_EQ(questions[0].rfind(c.question, 0), 0u);
    EXPECT_EQ(own.isVisible(), c.visibleAfter);
    EXPECT_EQ(run->pauseRequested, c.pauseRequested);
    EXPECT_EQ(run->abortRequested, c.abortRequested);
    destroyCurrentSimulation(false);
  }
}

TEST_F(ProcessWindow, ClosingTheStandAloneWindowAfterTheRunEndsTheProcess) {
  window->show();
  // The close is queued to happen inside the loop, because Qt ignores a request to exit while no
  // event loop is running.
  QTimer::singleShot(0, window, [this] { window->close(); });
  EXPECT_EQ(loopResult(), 0);
  EXPECT_TRUE(questions.empty());
  EXPECT_FALSE(window->isVisible());
}

TEST_F(ProcessWindow, APausedRunEndsOnlyWhenTheUserGivesItUp) {
  simulation->inProgress = true;
  simulation->paused = true;
  window->show();
  answer = false;
  // The answer is still no, so this close is refused and can be made outside the loop. The second,
  // accepted close ends the loop and is therefore queued to run within it.
  window->close();
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0], "Aborting Run?|Closing this box will abort the simulation.\nDo you wish to continue?\n\n"
                          "Press \"Yes\" to abort\nPress \"No\" to remain paused");
  EXPECT_TRUE(window->isVisible());
  answer = true;
  QTimer::singleShot(0, window, [this] { window->close(); });
  EXPECT_EQ(loopResult(), 0);
}

TEST_F(ProcessWindow, ClosingWhileARunExecutesTriesAgainUntilItHasReturned) {
  simulation->running = true;
  window->show();
  // The window hides at once although the run has not returned, and this first close happens
  // before the loop starts. The result 0 below therefore depends on a later attempt, made after
  // the timer has cleared the running flag.
  window->close();
  EXPECT_FALSE(window->isVisible());
  QTimer::singleShot(20, window, [this] { simulation->running = false; });
  EXPECT_EQ(loopResult(), 0);
}

TEST_F(ProcessWindow, AHiddenWindowOnlyHidesWhenClosed) {
  SimDialog own(false);
  own.show();
  own.close();
  EXPECT_FALSE(own.isVisible());
  // Nothing ends the loop here, so the test takes the guard's full second and expects its code 7.
  EXPECT_EQ(loopResult(), 7);
}

TEST_F(ProcessWindow, TheCommandEndsTheLoopWhenCloseOnCompletionIsTicked) {
  for (const bool ticked : {true, false}) {
    window->findChild<QCheckBox*>(QStringLiteral("cbCloseOnCompletion"))->setChecked(ticked);
    // The event must be on the heap, since Qt takes ownership of a posted event and deletes it
    // after delivery. It waits in the queue until loopResult starts the loop. An unticked box lets
    // the loop go on until the guard ends it.
    QCoreApplication::postEvent(window, new CommandEvent(YString("_EnterIdle"), false));
    EXPECT_EQ(loopResult(), ticked ? 0 : 7);
  }
}

// The window runs a transient that pauses half way; its button resumes it,
// and the end of the run ends the loop.
TEST_F(ProcessWindow, ATransientPausedInTheWindowResumesFromItsButton) {
  const std::string netlist = configFolder + "/rc.net";
  std::ofstream(netlist) << "RC step\nV1 in 0 PULSE(0 1 0 1n 1n 1 2)\nR1 in out 1k\nC1 out 0 1u\n"
                            ".tran 20u 2m\n.end\n";
  int error = 0;
  executeCommand("_OptionsInitialised", &error, false, YString());
  // The tick lets the end of the run end the loop with 0; unticked, the loop would last until the
  // guard's 20 seconds are over.
  window->findChild<QCheckBox*>(QStringLiteral("cbCloseOnCompletion"))->setChecked(true);
  auto* button = window->findChild<QPushButton*>(QStringLiteral("pauseButton"));
  std::vector<QString> titles;
  QTimer resumer;
  // The test itself is held inside loopResult while the run goes on, so this timer looks at the
  // button every 5 ms and presses it in its place. Each press records the title, and the single
  // entry expected below shows that the run paused once and that the click took it out of that
  // state.
  QObject::connect(&resumer, &QTimer::timeout, [&] {
    if (button->text() == "Resume") {
      titles.push_back(window->windowTitle());
      button->click();
    }
  });
  resumer.start(5);
  // The command is posted, not executed directly, so the run starts from within the loop. The path
  // is quoted in case the folder's name has spaces.
  QCoreApplication::postEvent(window, new CommandEvent(YString("Run /force /nolist /pauseAt 1m \"" + netlist + "\""), false));
  EXPECT_EQ(loopResult(20000), 0);
  ASSERT_EQ(titles.size(), 1u);
  EXPECT_EQ(titles[0], "Simulator - Paused");
  EXPECT_EQ(window->windowTitle(), "Simulator - Complete");
  EXPECT_EQ(labelText(*window, "analysisLabel"), "Transient");
  EXPECT_EQ(labelText(*window, "refLimitLabel"), "2m");
  // The pause came at 1m, so a value of "2m", the end of the .tran line, shows that the resumed
  // run went on to its end.
  EXPECT_EQ(cell(*window, 0, 4), "2m");
  EXPECT_EQ(cell(*window, 0, 6), "Complete");
  EXPECT_FALSE(window->isVisible());
}

TEST_F(ProcessWindow, MessagesOfTheWindowModeAreAppendedAndScrolledAtALineEnd) {
  setMessageDestination(0, YString());
  auto* edit = window->findChild<QPlainTextEdit*>(QStringLiteral("statusMessageEdit"));
  // Qt counts a child as visible only while its window is shown, so this also requires the window
  // to be up before the call to show() below.
  EXPECT_TRUE(edit->isVisible());
  window->show();
  // A hundred lines overfill the box. Without that the scroll bar's maximum would be 0, and the
  // check that it stands at its end would hold for an unscrolled box too.
  for (int i = 0; i < 100; ++i)
    writeMessage(YString("line " + std::to_string(i) + "\n"));
  QCoreApplication::processEvents();
  EXPECT_GT(edit->verticalScrollBar()->maximum(), 0);
  EXPECT_EQ(edit->verticalScrollBar()->value(), edit->verticalScrollBar()->maximum());
  writeMessage(YString("Reading\f"));
  QCoreApplication::processEvents();
  setMessageDestination(4, YString());
  const QString text = edit->toPlainText();
  EXPECT_TRUE(text.startsWith("line 0\nline 1\n"));
  EXPECT_TRUE(text.endsWith("line 99\nReading"));
}

// Middle parts give way to "..." from the left, until the caller's test accepts the text. With
// room for 30, "/.../circuits/filters/rc.net" has 28 characters and fits, while keeping "user" as
// well would need 33. If even "/.../rc.net" is too long, the bare file name is given, although its
// 6 characters exceed a room of 5. The short path "/home/user/rc.net" is left whole even when it
// does not fit.
TEST(NetlistPath, LongPathsKeepTheirFirstAndLastParts) {
  struct Case {
    const char* path;
    std::size_t room;
    const char* shown;
  };
  const Case cases[] = {
      {"/home/user/circuits/filters/rc.net", 100, "/home/user/circuits/filters/rc.net"},
      {"/home/user/rc.net", 5, "/home/user/rc.net"},
      {"/home/user/circuits/filters/rc.net", 30, "/.../circuits/filters/rc.net"},
      {"/home/user/circuits/filters/rc.net", 12, "/.../rc.net"},
      {"/home/user/circuits/filters/rc.net", 5, "rc.net"},
      {"a/b/c/d/e/f/g", 11, "a/.../e/f/g"},
  };
  for (const Case& c : cases) {
    // The measure belongs to the caller; here it is the number of characters, and an exact fit
    // counts. So "a/.../e/f/g", with 11 characters, is accepted in a room of 11.
    const auto fits = [&](const std::string& text) { return text.size() <= c.room; };
    EXPECT_EQ(shortenNetlistPath(c.path, fits), c.shown) << c.path << " in " << c.room;
  }
}

} // namespace

} // namespace status_window_test

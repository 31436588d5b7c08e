// Under the status window the user's yes/no questions are warning boxes
// with Yes and No on the GUI thread: asked from a run on another thread the
// box still shows there; a pause where the analysis cannot resume asks
// whether to abort, and a new run while one is paused asks whether the
// paused run is to continue.
#include "program/tests/WindowTestApplication.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "kernel/SimErrorCode.h"
#include "analysis/job/AnalysisOutput.h"
#include "program/CommandExecution.h"
#include "program/StatusWindow.h"
#include "platform/support/UserQuestion.h"

namespace user_question_window_test {

class WindowQuestions : public WindowTestApplication {
protected:
  void SetUp() override {
    WindowTestApplication::SetUp();
    createStatusWindow(false);
    createStatusObject(0, YString());
    // The user: answers each box that shows with the button of `answer`.
    QObject::connect(&user_, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box)
        return;
      boxes.push_back((box->windowTitle() + '|' + box->text()).toStdString());
      EXPECT_EQ(box->icon(), QMessageBox::Warning);
      ASSERT_NE(box->button(QMessageBox::Yes), nullptr);
      ASSERT_NE(box->button(QMessageBox::No), nullptr);
      box->button(answer)->click();
    });
    user_.start(10);
  }

  void TearDown() override {
    user_.stop();
    WindowTestApplication::TearDown();
  }

  std::vector<std::string> boxes;
  QMessageBox::StandardButton answer = QMessageBox::No;

private:
  QTimer user_;
};

TEST_F(WindowQuestions, TheQuestionIsABoxOnTheGuiThreadFromAnyThread) {
  for (const bool otherThread : {false, true})
    for (const QMessageBox::StandardButton button : {QMessageBox::Yes, QMessageBox::No}) {
      SCOPED_TRACE(std::string(otherThread ? "other thread, " : "GUI thread, ") +
                   (button == QMessageBox::Yes ? "yes" : "no"));
      answer = button;
      boxes.clear();
      bool yes = false;
      if (otherThread) {
        bool done = false;
        std::thread run([&] {
          yes = sp_AskUserYesNo("Go on?", "Question");
          QMetaObject::invokeMethod(qApp, [&done] { done = true; }, Qt::QueuedConnection);
        });
        while (!done)
          QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        run.join();
      } else {
        yes = sp_AskUserYesNo("Go on?", "Question");
      }
      EXPECT_EQ(yes, button == QMessageBox::Yes);
      EXPECT_EQ(boxes, std::vector<std::string>{"Question|Go on?"});
    }
}

// A pause due where the analysis cannot resume: yes aborts, no goes on.
TEST_F(WindowQuestions, APauseThatCannotResumeAsksWhetherToAbort) {
  Simulation* simulation = getCurrentSimulation();
  for (const QMessageBox::StandardButton button : {QMessageBox::No, QMessageBox::Yes}) {
    answer = button;
    boxes.clear();
    simulation->requestPause();
    // Past the interval of the poll's full check.
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    EXPECT_EQ(stopPoll(nullptr, simulation, 0, 0.0), button == QMessageBox::Yes ? E_USERABORT : OK);
    EXPECT_EQ(boxes, std::vector<std::string>{"Simulation Abort|The simulation can only be aborted at this "
                                              "point\nYou will not be able to resume. Do you wish to abort?"});
    EXPECT_EQ(simulation->abortRequested, button == QMessageBox::Yes);
    EXPECT_FALSE(simulation->pauseRequested);
  }
}

// With a run paused, "Run" asks: yes continues the paused run to its end
// and refuses the new one; no lets the paused run go and runs the new one.
TEST_F(WindowQuestions, ANewRunAsksWhetherThePausedRunIsToContinue) {
  const std::string first = configFolder + "/first.net";
  const std::string second = configFolder + "/second.net";
  std::ofstream(first) << "First\nV1 in 0 PULSE(0 1 0 1n 1n 1 2)\nR1 in out 1k\nC1 out 0 1u\n.tran 20u 2m\n.end\n";
  std::ofstream(second) << "Second\nV1 in 0 1\nR1 in out 1k\nR2 out 0 1k\n.op\n.end\n";
  int error = 0;
  executeCommand("_OptionsInitialised", &error, false, YString());
  for (const QMessageBox::StandardButton button : {QMessageBox::Yes, QMessageBox::No}) {
    SCOPED_TRACE(button == QMessageBox::Yes ? "yes" : "no");
    answer = button;
    boxes.clear();
    executeCommand(("Run /nolist /pauseAt 1m \"" + first + "\"").c_str(), &error, false, YString());
    Simulation* paused = getCurrentSimulation();
    ASSERT_TRUE(paused->paused);
    EXPECT_TRUE(boxes.empty());
    executeCommand(("Run /nolist \"" + second + "\"").c_str(), &error, false, YString());
    EXPECT_EQ(boxes, std::vector<std::string>{"Run in progress|There is a run in progress\nDo you wish it to continue?"});
    Simulation* now = getCurrentSimulation();
    EXPECT_TRUE(now->completed);
    EXPECT_FALSE(now->inProgress);
    EXPECT_EQ(now->getTitle(), button == QMessageBox::Yes ? "First" : "Second");
    EXPECT_EQ(error != 0, button == QMessageBox::Yes) << "continuing the paused run refuses the new one";
  }
}

} // namespace user_question_window_test

// The status window: the analysis, netlist and result group of the run, one
// list line per simulation (step, activity, operating-point method, axis
// position, time step, state), the run's messages when it owns the run, and
// the buttons that pause, resume, abort and close.
#pragma once

#include <QDialog>
#include <QEvent>
#include <QString>
#include <QTreeWidgetItem>

#include <functional>
#include <string>
#include <vector>

#include "platform/support/YString.h"

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

// One line of the status list; column 0 holds its row number.
class SimStatListViewItem : public QTreeWidgetItem {
public:
  SimStatListViewItem(QTreeWidget* list, int row);
  // Sorted on column 0, rows compare by number rather than text.
  bool operator<(const QTreeWidgetItem& other) const override;

  YString dcopMode;
};

// A command the window executes when the event reaches it.
class CommandEvent : public QEvent {
public:
  CommandEvent(const YString& command, bool guiAction);
  static QEvent::Type eventType();

  YString command;
  bool guiAction;
};

// Message text for the window's message box.
class StatusMessageEvent : public QEvent {
public:
  explicit StatusMessageEvent(const char* text);
  static QEvent::Type eventType();

  QString text;
};

class SimDialog : public QDialog {
public:
  static constexpr int kColumns = 7;
  // Asks a Yes/No question; true for Yes.
  using Question = std::function<bool(const QString& title, const QString& text)>;

  // An asynchronous window owns the command-line run: it shows the run's
  // messages and its closing ends the process.
  explicit SimDialog(bool async);
  ~SimDialog() override;
  SimDialog(const SimDialog&) = delete;
  SimDialog& operator=(const SimDialog&) = delete;

  bool isAsync() const { return async_; }
  // The settings section of this kind of window.
  const char* settingsSection() const { return async_ ? "AsyncSimStatus" : "SimStatus"; }
  void setQuestion(Question question) { question_ = std::move(question); }
  void setRememberedSize(QSize size) { rememberedSize_ = size; }
  int rowCount() const { return static_cast<int>(rows_.size()); }

  // The status operations.
  void start();
  void clearDisplay() { clear(false); }
  void showWindow();
  void runStarted();
  void setGroupLabelKind(bool stepTitle);
  void raiseWindow();
  void setProgressAt(int row, double value, double timeStep, double endValue);
  void setActivityAt(int row, const char* text);
  void beginAnalysisTimed(const char* analysisName, const char* axisName, double endValue);
  void beginAnalysis(const char* analysisName, const char* axisName);
  void setStepAt(int row, const char* text);
  void setDcopModeAt(int row, const char* mode);
  void setDcopValueAt(int row, double value);
  void setRowComplete(int row);
  void runFinished();
  void setStatusText(const char* text);
  void setRowStatus(int row, const char* text);
  void setNetlistName(const char* path);
  void setGroupName(const char* name);
  void disablePause();
  void applyResizeMode();
  void setProcessCount(int count);
  void setCellText(int row, const char* text, int column);

protected:
  void customEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  void setUpForm();
  // Empties the display; only in use unless `always`.
  void clear(bool always);
  // The front end is connected or the window owns the run.
  bool inUse() const;
  SimStatListViewItem* row(int index) const;
  void pauseButtonClicked();
  void sizeColumns();
  void fitColumns();
  void saveSettings();
  bool ask(const char* title, const char* text) const;

  bool columnsFitted_ = false;
  QSize rememberedSize_{-1, -1};
  bool async_;
  bool exitAfterCommand_ = false;
  bool pausingAllowed_ = true;
  int lastCommandError_ = 0;
  YString analysisName_;
  std::vector<SimStatListViewItem*> rows_;
  Question question_;

  QLabel* analysisLabel_ = nullptr;
  QLabel* toGroupLabel_ = nullptr;
  QLabel* groupLabel_ = nullptr;
  QLabel* refLimitLabel_ = nullptr;
  QLabel* netlistLabel_ = nullptr;
  QTreeWidget* statusList_ = nullptr;
  QPlainTextEdit* statusMessageEdit_ = nullptr;
  QCheckBox* closeOnCompletion_ = nullptr;
  QPushButton* closeButton_ = nullptr;
  QPushButton* pauseButton_ = nullptr;
};

// The netlist path as the window shows it: the whole path when `fits` accepts
// it or it has 4 parts or fewer; else the first part, "..." and the last
// three parts, or the first and the last part, or the last part alone,
// whichever fits first.
std::string shortenNetlistPath(const std::string& path, const std::function<bool(const std::string&)>& fits);

// The status window's form, its status operations, its buttons, keys and
// events, and the settings it saves when it goes.
#include "program/SimDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSpacerItem>
#include <QTextCursor>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "program/CommandExecution.h"
#include "program/ConfigSettings.h"
#include "program/FrontEndChannel.h"
#include "program/FrontEndCommandRequest.h"
#include "runcontrol/Simulation.h"
#include "platform/support/EngFormat.h"
#include "platform/support/UserOptions.h"

namespace {

// Shows a run in a Qt window: labels for the analysis, a table with row 0 for the run and further
// rows for its processes, and a message pane. Status operations write straight into these widgets,
// while commands and messages arrive as posted events that customEvent handles. The pause button's
// caption doubles as its state, so code that changes the caption also changes what a click does.
// Closing depends on whether the window runs commands itself (async_) or serves a front end: the
// first can end the process, the second only hides the window.
enum Column { ProcessColumn, StepColumn, ActivityColumn, DcopColumn, AxisColumn, TimeStepColumn, StatusColumn };

// Captions are compared as well as shown through this function, so a test such as the one for
// "Resume" still holds in a translated window.
QString text(const char* source) { return QCoreApplication::translate("SimDialog", source); }

// A null pointer gives an empty string, so the status operations may pass null texts to the cells
// and labels.
QString latin1(const char* s) { return QString::fromLatin1(s ? s : ""); }

QString engineering(double value) { return latin1(sp_ConvertRealToJSEng(value, 6, false).c_str()); }

QLabel* makeLabel(const char* name, const char* caption, QWidget* parent) {
  auto* label = new QLabel(text(caption), parent);
  label->setObjectName(QLatin1String(name));
  return label;
}

QLabel* makeValueLabel(const char* name, const char* caption, QWidget* parent) {
  QLabel* label = makeLabel(name, caption, parent);
  label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  label->setFrameShape(QFrame::NoFrame);
  label->setWordWrap(false);
  return label;
}

bool resizeModeFixed() { return sp_GetStringOption("SimStatusResizeMode").equalsNoCase("Fixed"); }

} // namespace

// The base constructor adds the item to the list, which then owns it; rows_ keeps plain pointers.
SimStatListViewItem::SimStatListViewItem(QTreeWidget* list, int row) : QTreeWidgetItem(list) {
  setText(ProcessColumn, QString::number(row));
}

// Process numbers are compared as numbers: as text, "10" would come before "9". Other columns keep
// the list's text order.
bool SimStatListViewItem::operator<(const QTreeWidgetItem& other) const {
  const QTreeWidget* list = treeWidget();
  if (list && list->sortColumn() == ProcessColumn)
    return text(ProcessColumn).toInt(nullptr, 10) < other.text(ProcessColumn).toInt(nullptr, 10);
  return QTreeWidgetItem::operator<(other);
}

CommandEvent::CommandEvent(const YString& commandText, bool gui)
    : QEvent(eventType()), command(commandText), guiAction(gui) {}

// The number is registered on the first call and kept, so the events posted and the test in
// customEvent agree on it.
QEvent::Type CommandEvent::eventType() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

// The text is copied into the event, so the sender's buffer need not outlive the call.
StatusMessageEvent::StatusMessageEvent(const char* message) : QEvent(eventType()), text(latin1(message)) {}

QEvent::Type StatusMessageEvent::eventType() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

SimDialog::SimDialog(bool async)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      async_(async) {
  // The form comes first: the steps after it use the widgets it creates.
  setUpForm();
  statusMessageEdit_->setVisible(async_);
  clear(true);
  closeOnCompletion_->setChecked(cfgman_GetConfigSetting(settingsSection(), "Close", nullptr));
}

SimDialog::~SimDialog() {
  // Done while the child widgets still exist, since the column widths and the check box are read
  // from them; Qt deletes them after this body.
  saveSettings();
  // The list deletes its row objects.
  rows_.clear();
}

void SimDialog::setUpForm() {
  setObjectName(QStringLiteral("SimDialog"));
  setWindowTitle(text("Simulator"));
  setWindowIcon(QIcon(QStringLiteral(":/app16ico.png")));
  resize(422, 474);

  auto* vbox = new QVBoxLayout(this);
  vbox->setObjectName(QStringLiteral("vboxLayout"));
  vbox->setSpacing(6);
  vbox->setContentsMargins(11, 11, 11, 11);

  auto* parameters = new QGroupBox(text("Analysis parameters"), this);
  parameters->setObjectName(QStringLiteral("groupBox1"));
  parameters->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  auto* grid = new QGridLayout(parameters);
  grid->setObjectName(QStringLiteral("gridLayout"));
  grid->setSpacing(2);
  grid->setContentsMargins(11, 11, 11, 11);
  grid->addWidget(makeLabel("textLabel1", "Analysis", parameters), 0, 0);
  grid->addWidget(analysisLabel_ = makeValueLabel("analysisLabel", "AnalysisLabel", parameters), 0, 1);
  grid->addWidget(toGroupLabel_ = makeLabel("toGroupLabel", "To Group", parameters), 1, 0);
  grid->addWidget(groupLabel_ = makeValueLabel("groupLabel", "GroupLabel", parameters), 1, 1);
  grid->addWidget(makeLabel("textLabel3", "To", parameters), 2, 0);
  grid->addWidget(refLimitLabel_ = makeValueLabel("refLimitLabel", "RefLim", parameters), 2, 1);
  refLimitLabel_->setMinimumWidth(80);
  grid->addWidget(makeLabel("textLabel1_2", "Netlist", parameters), 3, 0);
  grid->addWidget(netlistLabel_ = makeValueLabel("netlistLabel", "Netlist: ", parameters), 3, 1);
  vbox->addWidget(parameters);

  auto* statusBox = new QGroupBox(text("Analysis status"), this);
  statusBox->setObjectName(QStringLiteral("multiCoreStatusGroupBox"));
  statusBox->setMinimumSize(400, 100);
  auto* statusLayout = new QVBoxLayout(statusBox);
  statusLayout->setObjectName(QStringLiteral("vboxLayout1"));
  statusLayout->setSpacing(6);
  statusLayout->setContentsMargins(11, 11, 11, 11);
  statusList_ = new QTreeWidget(statusBox);
  statusList_->setObjectName(QStringLiteral("multiCoreStatusListView"));
  statusList_->setRootIsDecorated(false);
  statusList_->setColumnCount(kColumns);
  // Every column keeps the width it is given or stretches alike.
  statusList_->header()->setStretchLastSection(false);
  // The captions follow the order of Column, whose values index the cells; a new column needs its
  // place in both and in kColumns.
  statusList_->setHeaderLabels({text("Process#"), text("Step"), text("Activity"), text("DCOP"), text("Time"),
                                text("Time Step"), text("Status")});
  statusLayout->addWidget(statusList_);
  vbox->addWidget(statusBox);

  statusMessageEdit_ = new QPlainTextEdit(this);
  statusMessageEdit_->setObjectName(QStringLiteral("statusMessageEdit"));
  statusMessageEdit_->setReadOnly(true);
  statusMessageEdit_->setUndoRedoEnabled(false);
  statusMessageEdit_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  statusMessageEdit_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  vbox->addWidget(statusMessageEdit_);

  auto* checkRow = new QHBoxLayout;
  checkRow->setObjectName(QStringLiteral("hboxLayout"));
  checkRow->setSpacing(6);
  closeOnCompletion_ = new QCheckBox(text("Close on completion"), this);
  closeOnCompletion_->setObjectName(QStringLiteral("cbCloseOnCompletion"));
  checkRow->addWidget(closeOnCompletion_);
  vbox->addLayout(checkRow);

  auto* buttonRow = new QHBoxLayout;
  buttonRow->setObjectName(QStringLiteral("hboxLayout1"));
  buttonRow->setSpacing(6);
  buttonRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  closeButton_ = new QPushButton(text("Close"), this);
  closeButton_->setObjectName(QStringLiteral("closeButton"));
  buttonRow->addWidget(closeButton_);
  pauseButton_ = new QPushButton(text("Pause"), this);
  pauseButton_->setObjectName(QStringLiteral("pauseButton"));
  buttonRow->addWidget(pauseButton_);
  buttonRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  vbox->addLayout(buttonRow);

  // The button goes through close(), so it meets the same questions in closeEvent as the title
  // bar's close button.
  QObject::connect(closeButton_, &QPushButton::clicked, this, [this] { close(); });
  QObject::connect(pauseButton_, &QPushButton::clicked, this, [this] { pauseButtonClicked(); });
}

bool SimDialog::inUse() const { return async_ || isFrontEndConnected(); }

// An index outside the table gives null, which the callers take as nothing to update.
SimStatListViewItem* SimDialog::row(int index) const {
  return index >= 0 && index < rowCount() ? rows_[static_cast<std::size_t>(index)] : nullptr;
}

void SimDialog::clear(bool always) {
  if (!always && !inUse())
    return;
  analysisName_ = YString();
  for (QLabel* label : {analysisLabel_, groupLabel_, refLimitLabel_, netlistLabel_})
    label->setText(QString());
  setSizeGripEnabled(true);
  // The pointers go before the list deletes the items they point to. Row 0 is then made anew, and
  // the operations on the run as a whole rely on it.
  rows_.clear();
  statusList_->clear();
  rows_.push_back(new SimStatListViewItem(statusList_, 0));
  pauseButton_->setText(text("Pause"));
  // Pausing is allowed again for each new run until disablePause is called.
  pausingAllowed_ = true;
  sizeColumns();
}

void SimDialog::start() {
  if (!inUse())
    return;
  show();
  clear(true);
  toGroupLabel_->setText(text("To Group :"));
  setWindowTitle(text("Simulator - Ready"));
}

void SimDialog::showWindow() {
  show();
  activateWindow();
  raise();
}

void SimDialog::runStarted() {
  if (inUse())
    show();
}

void SimDialog::setGroupLabelKind(bool) { toGroupLabel_->setText(text("To Group :")); }

void SimDialog::raiseWindow() {
  if (inUse())
    showWindow();
}

// A negative index means row 0 here, so a progress record whose row was left at -1 still shows.
// The other row operations ignore such an index.
void SimDialog::setProgressAt(int index, double value, double timeStep, double) {
  SimStatListViewItem* item = row(index < 0 ? 0 : index);
  if (!item)
    return;
  item->setText(AxisColumn, engineering(value));
  // A time step of exactly -1.0 stands for none and empties the cell.
  item->setText(TimeStepColumn, timeStep == -1.0 ? QString() : engineering(timeStep));
}

void SimDialog::setActivityAt(int index, const char* activity) { setCellText(index, activity, ActivityColumn); }

void SimDialog::beginAnalysisTimed(const char* analysisName, const char* axisName, double endValue) {
  beginAnalysis(analysisName, axisName);
  // Set after beginAnalysis, which empties this label.
  refLimitLabel_->setText(engineering(endValue));
}

void SimDialog::beginAnalysis(const char* analysisName, const char* axisName) {
  // The name is compared without regard to case, so a repeated analysis leaves its label alone;
  // the axis caption and the limit are renewed either way.
  if (!analysisName_.equalsNoCase(analysisName ? analysisName : "")) {
    analysisName_ = YString(analysisName);
    analysisLabel_->setText(latin1(analysisName));
  }
  statusList_->headerItem()->setText(AxisColumn, latin1(axisName));
  refLimitLabel_->setText(QString());
}

void SimDialog::setStepAt(int index, const char* step) { setCellText(index, step, StepColumn); }

void SimDialog::setDcopModeAt(int index, const char* mode) {
  if (SimStatListViewItem* item = row(index)) {
    // The mode is kept apart from the cell because setDcopValueAt rewrites the cell as mode and
    // value. Built from the cell's own text, it would grow with each value.
    item->dcopMode = YString(mode);
    item->setText(DcopColumn, latin1(mode));
  }
}

void SimDialog::setDcopValueAt(int index, double value) {
  if (SimStatListViewItem* item = row(index))
    item->setText(DcopColumn, latin1(item->dcopMode.c_str()) + QLatin1Char(' ') + engineering(value));
}

// Process number, DCOP, axis value and time step stay as they were, so the row still shows where
// the run ended.
void SimDialog::setRowComplete(int index) {
  if (SimStatListViewItem* item = row(index)) {
    item->setText(StatusColumn, text("Complete"));
    item->setText(ActivityColumn, QString());
    item->setText(StepColumn, QString());
  }
}

void SimDialog::runFinished() {
  if (!inUse())
    return;
  if (closeOnCompletion_->isChecked())
    hide();
  setRowComplete(0);
  setWindowTitle(text("Simulator - Complete"));
}

// Only "Paused" and "Running" change the button. "Running" brings back "Pause", or "Abort" when
// pausing is no longer allowed; "Complete" leaves the title to runFinished.
void SimDialog::setStatusText(const char* state) {
  const YString word(state);
  if (word.equalsNoCase("Paused"))
    pauseButton_->setText(text("Resume"));
  else if (word.equalsNoCase("Running"))
    pauseButton_->setText(pausingAllowed_ ? text("Pause") : text("Abort"));
  setCellText(0, state, StatusColumn);
  if (!word.equalsNoCase("Complete"))
    setWindowTitle(text("Simulator - ") + latin1(state));
}

void SimDialog::setRowStatus(int index, const char* state) { setCellText(index, state, StatusColumn); }

// The path is measured against the label's width at this moment; a later resize does not fit it
// again.
void SimDialog::setNetlistName(const char* path) {
  const QFontMetrics metrics(netlistLabel_->font());
  const int width = netlistLabel_->width();
  const std::string shown = shortenNetlistPath(path ? path : "", [&](const std::string& candidate) {
    return metrics.boundingRect(latin1(candidate.c_str())).width() <= width;
  });
  netlistLabel_->setText(latin1(shown.c_str()));
}

void SimDialog::setGroupName(const char* name) { groupLabel_->setText(latin1(name)); }

// A button that shows "Resume" keeps it, so a paused run can still go on; the next "Running" then
// turns it into "Abort".
void SimDialog::disablePause() {
  if (pauseButton_->text() == text("Pause"))
    pauseButton_->setText(text("Abort"));
  pausingAllowed_ = false;
}

void SimDialog::applyResizeMode() {
  // Fits at most once: widths already fitted, or restored from the settings, are left alone.
  if (!resizeModeFixed() && !columnsFitted_)
    fitColumns();
}

// Takes away all rows but row 0, then adds one for each process: a count of 3 gives rows 0 to 3,
// and a count of 0 leaves row 0 alone. Deleting an item also takes it out of the list.
void SimDialog::setProcessCount(int count) {
  while (rowCount() > 1) {
    delete rows_.back();
    rows_.pop_back();
  }
  for (int i = 1; i <= count; ++i)
    rows_.push_back(new SimStatListViewItem(statusList_, i));
}

void SimDialog::setCellText(int index, const char* cell, int column) {
  if (SimStatListViewItem* item = row(index); item && column >= 0 && column < kColumns)
    item->setText(column, latin1(cell));
}

void SimDialog::pauseButtonClicked() {
  if (pauseButton_->text() == text("Resume")) {
    // Posted rather than run here, so the click handler returns before the resumed run takes over
    // this thread. Qt owns and deletes the posted event.
    if (async_)
      QCoreApplication::postEvent(this, new CommandEvent(YString("Resume"), true));
    else
      enterFrontEndCommand(YString("resume_run"), true);
    return;
  }
  // Both calls are requests: the button changes its caption only when the new state comes back
  // through setStatusText.
  if (pausingAllowed_)
    getCurrentSimulation()->requestPause();
  else
    getCurrentSimulation()->requestAbort();
}

void SimDialog::customEvent(QEvent* event) {
  if (event->type() == StatusMessageEvent::eventType()) {
    const QString& message = static_cast<StatusMessageEvent*>(event)->text;
    QTextCursor cursor = statusMessageEdit_->textCursor();
    // The text goes in at the cursor, which the user may have moved by clicking in the pane, so it
    // is first put at the end.
    cursor.movePosition(QTextCursor::End);
    statusMessageEdit_->setTextCursor(cursor);
    statusMessageEdit_->insertPlainText(message);
    // Parts of a line are only appended; a line break scrolls down and lets Qt handle events. A
    // command runs on this thread, so this is a moment when the window can repaint and take clicks
    // during a run.
    if (message.contains(QLatin1Char('\n'))) {
      QScrollBar* bar = statusMessageEdit_->verticalScrollBar();
      bar->setValue(bar->maximum());
      QCoreApplication::processEvents();
    }
  } else if (event->type() == CommandEvent::eventType()) {
    const auto* command = static_cast<CommandEvent*>(event);
    executeCommand(command->command.c_str(), &lastCommandError_, command->guiAction, YString());
    // closeEvent can set this while executeCommand is still at work, through the events handled
    // meanwhile. The simulation is destroyed only now, when the command has returned.
    if (exitAfterCommand_) {
      destroyCurrentSimulation(true);
      QCoreApplication::exit(0);
    } else if (!getCurrentSimulation()->paused && closeOnCompletion_->isChecked()) {
      // A paused run keeps the process alive whatever the check box says, so that it can be
      // resumed.
      QCoreApplication::exit(0);
    }
  }
}

// QDialog would take Escape as a wish to dismiss the window; here it asks for a pause. Other keys
// are ignored, which also keeps QDialog from pressing a default button on Enter.
void SimDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape)
    getCurrentSimulation()->requestPause();
  else
    event->ignore();
}

bool SimDialog::ask(const char* title, const char* question) const {
  // When question_ is set, it answers in place of the message box.
  if (question_)
    return question_(text(title), text(question));
  return QMessageBox::warning(const_cast<SimDialog*>(this), text(title), text(question),
                              QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

// Decides by the run's state, in this order: in progress and not paused, still running outside
// that state, then idle or paused. An ignored event keeps the window open unless hide() was
// called, and an accepted one lets Qt close it.
void SimDialog::closeEvent(QCloseEvent* event) {
  const Simulation* simulation = getCurrentSimulation();
  const bool inProgress = simulation->inProgress;
  const bool paused = simulation->paused;
  if (inProgress && !paused) {
    if (async_) {
      // The window stays while the user lets the run go on: hidden, the
      // process would outlive it with no way to end it.
      if (ask("Aborting Run?", "Closing this box will abort the simulation.\nDo you wish to continue?\n\n"
                               "Press \"Yes\" to abort\nPress \"No\" to continue run")) {
        // The abort is only requested here. The window closes now, and the process ends in
        // customEvent once the command has returned and finds the flag.
        getCurrentSimulation()->requestAbort();
        exitAfterCommand_ = true;
        event->accept();
      } else {
        event->ignore();
      }
      return;
    }
    const bool yes = ask("Close Status Box?",
                         pausingAllowed_ ? "The simulation must be paused before the box can be closed.\n\n"
                                           "Press \"Yes\" to pause now\nPress \"No\" to continue run"
                                         : "The simulation must be aborted before the box can be closed.\n\n"
                                           "Press \"Yes\" to abort now\nPress \"No\" to continue run");
    if (yes) {
      if (pausingAllowed_)
        getCurrentSimulation()->requestPause();
      else
        getCurrentSimulation()->requestAbort();
      hide();
    }
    // Ignored after either answer: with "Yes" the window is already hidden, not closed, and can be
    // shown again.
    event->ignore();
    return;
  }
  if (simulation->running) {
    event->accept();
    // The close is tried again after 1 ms and comes back through this method, until the simulation
    // is no longer running and the branches below decide. With this object as context, the timer
    // does nothing once the dialog is gone.
    QTimer::singleShot(1, this, [this] { close(); });
    return;
  }
  if (async_) {
    // A paused run stays, with its window, unless the user gives it up.
    if (paused && !ask("Aborting Run?", "Closing this box will abort the simulation.\nDo you wish to continue?\n\n"
                                        "Press \"Yes\" to abort\nPress \"No\" to remain paused")) {
      event->ignore();
      return;
    }
    // Ends the event loop at once; the flag covers a command that is still being executed, which
    // then ends the process when it returns.
    QCoreApplication::exit(0);
    exitAfterCommand_ = true;
    event->accept();
    return;
  }
  // With a front end the window is only hidden, and its rows and labels remain for the next time
  // it is shown.
  hide();
  event->ignore();
}

void SimDialog::showEvent(QShowEvent* event) {
  // Before a size was ever remembered the window keeps its size at creation.
  if (rememberedSize_.width() > 0 && rememberedSize_.height() > 0)
    resize(rememberedSize_);
  QDialog::showEvent(event);
}

void SimDialog::hideEvent(QHideEvent* event) {
  // Noted for the next show and for saveSettings, which needs a size even when the window is
  // hidden.
  rememberedSize_ = size();
  QDialog::hideEvent(event);
}

void SimDialog::fitColumns() {
  for (int column = 0; column < kColumns; ++column)
    statusList_->resizeColumnToContents(column);
  columnsFitted_ = true;
}

void SimDialog::sizeColumns() {
  QHeaderView* header = statusList_->header();
  if (resizeModeFixed()) {
    // Columns share the width equally in this mode, so saved widths are not read.
    header->setSectionResizeMode(QHeaderView::Stretch);
    return;
  }
  header->setSectionResizeMode(QHeaderView::Interactive);
  YString saved;
  if (cfgman_GetConfigSetting(settingsSection(), "ColWidths", &saved) && !saved.isEmpty()) {
    std::istringstream words(saved.str());
    std::string word;
    // Widths are matched to columns from the left: "80 60 70" sets the first three and leaves the
    // rest as they are.
    for (int column = 0; column < kColumns && words >> word; ++column)
      statusList_->setColumnWidth(column, std::atoi(word.c_str()));
    columnsFitted_ = true;
  }
  if (!columnsFitted_)
    fitColumns();
}

void SimDialog::saveSettings() {
  // A hidden window is saved with the size it had when it was last hidden.
  const QSize saved = isVisible() ? size() : rememberedSize_;
  // Four ints of up to 11 characters, three blanks and the closing null make 48, so 64 is enough.
  char position[64];
  std::snprintf(position, sizeof position, "%d %d %d %d", pos().x(), pos().y(), saved.width(), saved.height());
  cfgman_WriteConfigSetting(settingsSection(), "ScreenPos", position);
  cfgman_WriteConfigSetting(settingsSection(), "Close", closeOnCompletion_->isChecked() ? "" : nullptr);
  std::string widths;
  // Writes the widths in column order, parted by blanks, the form sizeColumns reads back; the
  // blank at the end does no harm to that reading.
  for (int column = 0; column < kColumns; ++column)
    widths += std::to_string(statusList_->columnWidth(column)) + ' ';
  cfgman_WriteConfigSetting(settingsSection(), "ColWidths", widths.c_str());
}

// Tries ever shorter forms until one fits. "/home/user/proj/sub/net.txt" becomes
// "/.../proj/sub/net.txt", then "/.../net.txt", then "net.txt".
std::string shortenNetlistPath(const std::string& path, const std::function<bool(const std::string&)>& fits) {
  if (fits(path))
    return path;
  std::vector<std::string> parts;
  std::size_t begin = 0;
  // A leading slash gives an empty first part, so an absolute path keeps its slash when the parts
  // are joined again.
  for (std::size_t slash; (slash = path.find('/', begin)) != std::string::npos; begin = slash + 1)
    parts.push_back(path.substr(begin, slash - begin));
  parts.push_back(path.substr(begin));
  const std::size_t n = parts.size();
  // With four parts or fewer, the first part and the last three already are the whole path, so it
  // is returned as it is even when too wide. "/a/b/c" has four: an empty one, a, b and c.
  if (n <= 4)
    return path;
  // At least five parts here, so n - 3 is 2 or more and the dots stand for at least one part:
  // "/a/b/c/d" becomes "/.../b/c/d".
  std::string shown = parts[0] + "/.../" + parts[n - 3] + '/' + parts[n - 2] + '/' + parts[n - 1];
  if (fits(shown))
    return shown;
  shown = parts[0] + "/.../" + parts[n - 1];
  if (fits(shown))
    return shown;
  // The last resort is not measured: a long file name may still be wider than the label.
  return parts[n - 1];
}

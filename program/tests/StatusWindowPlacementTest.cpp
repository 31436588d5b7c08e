// Where the status window goes on the screens, the settings it keeps between
// runs (position, size, column widths, "Close on completion"), the sizing of
// its list columns, and the style-sheet command.
#include "program/tests/WindowTestApplication.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QSettings>
#include <QTreeWidget>

#include <fstream>
#include <memory>
#include <string>

#include "program/CommandExecution.h"
#include "program/ConfigLocation.h"
#include "program/ConfigSettings.h"
#include "program/SimDialog.h"
#include "program/StatusWindow.h"

namespace status_window_placement_test {

namespace {

// A window that is wholly visible keeps its place, even across two screens. Otherwise it is moved
// just far enough to lie in the free area of one screen. In the first case the bottom would be at
// 780 + 474 = 1254, below the free height of 1040, so y becomes 1040 - 474 = 566 and x stays 480.
TEST(StatusWindowPlacement, AWindowNotWhollyVisibleMovesOntoTheScreenShowingMostOfIt) {
  const ScreenArea first{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040)};
  // The second screen begins where the first ends, so its right edge is at 3840. A window at 3518
  // that is 422 wide reaches 3940 and moves left by 100. One that is too large for the free area
  // goes to that area's top left corner, here (1920, 0).
  const ScreenArea second{QRect(1920, 0, 1920, 1080), QRect(1920, 0, 1920, 1040)};
  struct Case {
    std::vector<ScreenArea> screens;
    QPoint position;
    QSize size;
    QPoint placed;
  };
  const Case cases[] = {
      // The default place on one screen: a quarter across, three quarters down.
      {{first}, {480, 780}, {422, 474}, {480, 566}},
      {{first}, {100, 100}, {422, 474}, {100, 100}},
      // Overhanging the second screen's right edge by 100.
      {{first, second}, {3518, 100}, {422, 474}, {3418, 100}},
      // Across both screens, wholly visible.
      {{first, second}, {1700, 100}, {422, 474}, {1700, 100}},
      // Larger than the free area of the screen that shows most of it.
      {{first, second}, {2000, 50}, {2000, 1200}, {1920, 0}},
      // Off every screen: the first screen takes it.
      {{first, second}, {-900, -900}, {422, 474}, {0, 0}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(fitToScreens(c.screens, c.position, c.size), c.placed) << c.position.x() << "," << c.position.y();
}

using StatusWindowSettings = WindowTestApplication;

// The lookup goes by object name and gives null when no such child exists. The callers use the
// pointer unchecked, so renaming the widget crashes these tests instead of failing an expectation.
QTreeWidget* list(SimDialog& window) {
  return window.findChild<QTreeWidget*>(QStringLiteral("multiCoreStatusListView"));
}

QCheckBox* closeBox(SimDialog& window) {
  return window.findChild<QCheckBox*>(QStringLiteral("cbCloseOnCompletion"));
}

TEST_F(StatusWindowSettings, WithoutSettingsTheWindowStartsLowOnTheFirstScreen) {
  std::unique_ptr<SimDialog> window(placeStatusWindow(false));
  const QRect free = QGuiApplication::screens().value(0)->availableGeometry();
  // The expected place also passes through fitToScreens, because three quarters down a low screen
  // may leave less than 474 pixels below it.
  const QPoint expected = fitToScreens({{QGuiApplication::screens().value(0)->geometry(), free}},
                                       {free.left() + free.width() / 4, free.top() + 3 * free.height() / 4},
                                       QSize(422, 474));
  EXPECT_EQ(window->pos(), expected);
  EXPECT_EQ(window->size(), QSize(422, 474));
  EXPECT_FALSE(closeBox(*window)->isChecked());
}

// The first window is destroyed at the end of its block, and only then is the file read. The
// second window must take its state from the stored settings alone.
TEST_F(StatusWindowSettings, PositionSizeColumnsAndCloseOnCompletionAreKeptBetweenRuns) {
  // Qt lets no one set the width of a stretched section, so the widths set below need the
  // interactive mode.
  sp_SetUserOption("SimStatusResizeMode", "Interactive");
  {
    std::unique_ptr<SimDialog> window(placeStatusWindow(true));
    window->show();
    window->move(40, 30);
    window->resize(500, 520);
    closeBox(*window)->setChecked(true);
    for (int column = 0; column < SimDialog::kColumns; ++column)
      list(*window)->setColumnWidth(column, 50 + 10 * column);
  }
  QSettings stored(QString::fromStdString(configFolder + "/sim.ini"), QSettings::IniFormat);
  // The seven widths run from 50 to 50 + 10 * 6 = 110, each followed by a space, the last one
  // included.
  EXPECT_EQ(stored.value("AsyncSimStatus/ColWidths").toString(), "50 60 70 80 90 100 110 ");
  EXPECT_EQ(stored.value("AsyncSimStatus/ScreenPos").toString(), "40 30 500 520");
  // The flag given to placeStatusWindow chooses the section: true uses AsyncSimStatus and must
  // leave the position in SimStatus unwritten.
  EXPECT_FALSE(stored.contains("SimStatus/ScreenPos"));
  {
    std::unique_ptr<SimDialog> window(placeStatusWindow(true));
    window->show();
    EXPECT_EQ(window->pos(), QPoint(40, 30));
    EXPECT_EQ(window->size(), QSize(500, 520));
    EXPECT_TRUE(closeBox(*window)->isChecked());
    for (int column = 0; column < SimDialog::kColumns; ++column)
      EXPECT_EQ(list(*window)->columnWidth(column), 50 + 10 * column);
    // Saved unticked, the key goes, and the next window starts unticked.
    closeBox(*window)->setChecked(false);
  }
  EXPECT_FALSE(cfgman_GetConfigSetting("AsyncSimStatus", "Close", nullptr));
  std::unique_ptr<SimDialog> window(placeStatusWindow(true));
  EXPECT_FALSE(closeBox(*window)->isChecked());
}

TEST_F(StatusWindowSettings, AnOpenProjectFileHoldsTheSettings) {
  const std::string project = configFolder + "/circuit.simproj";
  const YString before = configLocation();
  setConfigLocation(YString("PATH;" + project));
  cfgman_WriteConfigSetting("SimStatus", "Close", "1");
  // The former location is restored before the checks, so the last one looks in the usual settings
  // and shows that the write went to the project file alone.
  setConfigLocation(before);
  EXPECT_EQ(QSettings(QString::fromStdString(project), QSettings::IniFormat).value("SimStatus/Close").toString(), "1");
  EXPECT_FALSE(cfgman_GetConfigSetting("SimStatus", "Close", nullptr));
}

TEST_F(StatusWindowSettings, FixedColumnsStretchOthersTakeSavedWidthsOrFitOnce) {
  struct Case {
    const char* mode;
    QHeaderView::ResizeMode resize;
  };
  const Case cases[] = {{"fixed", QHeaderView::Stretch}, {"Fixed", QHeaderView::Stretch},
                        {"Interactive", QHeaderView::Interactive}};
  for (const Case& c : cases) {
    // The option is set before the window is constructed, and the header's mode is checked
    // straight after. The word is matched without regard to case, as "fixed" and "Fixed" both
    // stretch.
    sp_SetUserOption("SimStatusResizeMode", c.mode);
    SimDialog window(false);
    EXPECT_EQ(list(window)->header()->sectionResizeMode(0), c.resize) << c.mode;
  }
  // A saved word that is no number gives 0; columns it does not name keep theirs.
  cfgman_WriteConfigSetting("SimStatus", "ColWidths", "40 x 60");
  sp_SetUserOption("SimStatusResizeMode", "Interactive");
  SimDialog window(false);
  EXPECT_EQ(list(window)->columnWidth(0), 40);
  EXPECT_EQ(list(window)->columnWidth(1), 0);
  EXPECT_EQ(list(window)->columnWidth(2), 60);
}

TEST_F(StatusWindowSettings, TheStyleSheetCommandLoadsGivesOrClearsTheSheet) {
  const std::string file = configFolder + "/style.qss";
  // The length is given because a string built from the literal alone would stop at the embedded
  // null. It counts 22 characters of sheet, the null, 7 of "ignored" and the closing null, 31 in
  // all. The sheet loaded from this file must end at the first null.
  std::ofstream(file, std::ios::binary) << std::string("QLabel { color: red; }\0ignored", 31);
  struct Case {
    std::string command;
    const char* sheet;
  };
  const Case cases[] = {
      {"LoadSimulatorStyleSheet /direct \"QPushButton { margin: 2px; }\"", "QPushButton { margin: 2px; }"},
      {"LoadSimulatorStyleSheet", ""},
      {"LoadSimulatorStyleSheet /file \"" + file + "\"", "QLabel { color: red; }"},
      {"LoadSimulatorStyleSheet /file \"" + configFolder + "/none.qss\"", ""},
      {"LoadSimulatorStyleSheet /clear /file \"" + file + "\"", "QLabel { color: red; }"},
      {"LoadSimulatorStyleSheet /clear", ""},
  };
  for (const Case& c : cases) {
    // Each case starts from a sheet that is not empty, so an empty result proves that the command
    // cleared it. A file that does not exist clears it too, and the command still returns true.
    qApp->setStyleSheet(QStringLiteral("QWidget { }"));
    int error = -1;
    EXPECT_TRUE(executeCommand(c.command.c_str(), &error, false, YString()));
    EXPECT_EQ(qApp->styleSheet(), c.sheet) << c.command;
  }
}

} // namespace

} // namespace status_window_placement_test

// What the status-window tests share: a widgets application on Qt's
// offscreen platform with a fixed style and font, running as the window
// module's application, and a configuration location of its own in a scratch
// folder, for the length of one test.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QStyleFactory>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "program/ConfigLocation.h"
#include "program/QtMessages.h"
#include "program/WindowModule.h"
#include "analysis/reports/SimulatorStatusInterface.h"
#include "runcontrol/Simulation.h"
#include "platform/support/UserOptions.h"
#include "platform/support/tests/ScopedEnv.h"

class WindowTestApplication : public ::testing::Test {
protected:
  void SetUp() override {
    platform_.emplace("QT_QPA_PLATFORM", "offscreen");
    // Qt's notes on what the offscreen platform cannot do are dropped, as the program drops them.
    qInstallMessageHandler(qtMessageHandler);
    application_ = std::make_unique<QApplication>(argc_, argv_);
    setRunningQtApplication(simwindow_Module()->application);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    previousLocation_ = configLocation();
    std::filesystem::create_directories(configFolder);
    setConfigLocation(YString(configFolder));
  }

  void TearDown() override {
    destroyCurrentSimulation(false);
    destroyStatusObjects();
    sp_SetUserOption("SimStatusResizeMode", "");
    setRunningQtApplication(nullptr);
    application_.reset();
    platform_.reset();
    setConfigLocation(previousLocation_);
    std::filesystem::remove_all(configFolder);
  }

  const std::string configFolder = ::testing::TempDir() + "sim-window-" + std::to_string(getpid());

private:
  int argc_ = 1;
  char name_[4] = "sim";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> application_;
  std::optional<ScopedEnv> platform_;
  YString previousLocation_;
};

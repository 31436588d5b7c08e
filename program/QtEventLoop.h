// What the program's Qt modules share: the application's life and its event
// loop over Qt Core, the parts of their QtApplication tables that do not
// depend on widgets.
#pragma once

#include <QCoreApplication>

#include "program/QtApplication.h"

// Installs the program's Qt message handler and sets the attributes every
// application starts with; called before the application is made.
void prepareQtApplication();
// Takes the application a module's start made; endQtApplication destroys it.
void adoptQtApplication(QCoreApplication* application);
void endQtApplication();

int execQtApplication();
void quitQtApplication();
void processQtEvents();
std::unique_ptr<ReadableWatch> watchReadableFromQt(int fd, std::function<void()> readable);
void postToQtLoop(std::function<void()> call);

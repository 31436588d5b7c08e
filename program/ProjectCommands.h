// Projects opened and closed by the front end: an open project holds the
// persistent configuration in its project file.
#pragma once

#include "platform/support/YString.h"

// Makes the project file (made absolute) the configuration location and
// fires "ProjectChange" with its name; a first project raises the
// configuration level. False with *error 2, and nothing changed, when the
// file cannot be opened for reading.
bool openProject(const YString& file, int* error);
// Fires "ProjectChange" with an empty name and lowers the configuration
// level; false with *error 3 when no project is open.
bool closeProject(int* error);

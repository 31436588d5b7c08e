// The user's option settings kept in a text file of the configuration
// location: one "name=value" a line, blanks around either ignored, lines
// starting with '#' and empty lines skipped.
#pragma once

#include "platform/support/MessageHandler.h"
#include "platform/support/YString.h"

// The settings file of a configuration location: "<location>/options".
YString sp_UserOptionsFilePath(const YString& configLocation);

// Sets every option the file names. A missing file sets nothing. An unknown
// name is a warning and is skipped; a line without '=', a value that does not
// fit its option's type, or a file that cannot be read (not a regular file,
// say) is an error naming the file and line, and the answer is then false
// (the settings of the other lines are made all the same).
bool sp_ReadUserOptionsFile(const YString& path, MessageHandler& messages);

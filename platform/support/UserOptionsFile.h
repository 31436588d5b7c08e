// The user's option settings kept in a text file of the configuration
// location: one "name=value" a line, blanks around either ignored, lines
// starting with '#' and empty lines skipped, a UTF-8 byte-order mark at the
// start passed over.
#pragma once

#include "platform/support/MessageHandler.h"
#include "platform/support/YString.h"

// The settings file of a configuration location: "<location>/options".
YString sp_UserOptionsFilePath(const YString& configLocation);

// Sets every option the file names. A missing file sets nothing. An unknown
// name is a warning and is skipped; an option set a second time is a warning
// and the later value holds; a line without '=' or with a control byte, a value
// that does not fit its option, or a file that cannot be read (not a regular
// file, say) is an error naming the file and line, and the answer is then
// false (the settings of the other lines are made all the same). Text of the
// file quoted in a message has its control bytes escaped.
bool sp_ReadUserOptionsFile(const YString& path, MessageHandler& messages);

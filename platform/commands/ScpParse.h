// The script processor's parser: command lines read from a stream, split into
// words and dispatched to the registered handlers.
#pragma once

#include "platform/commands/ScpCommand.h"

#include <istream>
#include <string>
#include <string_view>
#include <vector>

// Splits a command line into words at blanks and tabs. A double-quoted part
// keeps its blanks and loses its quotes; two double quotes inside quotes
// stand for one. An unterminated quote runs to the end of the line.
std::vector<std::string> scp_SplitWords(std::string_view line);

// Runs each non-blank line of the text as one command. An unknown command is
// reported as an error. Returns 0 when every line succeeded, otherwise 1.
int scp_Parse(std::istream& text, MessageHandler& messages, const ScpParseContext& context);

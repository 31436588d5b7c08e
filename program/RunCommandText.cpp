// Joins the remaining command-line arguments into the "Run" command text.
#include "program/RunCommandText.h"

#include <cstring>

YString buildRunCommand(int argc, char** argv, bool inStatusWindow) {
  YString command(inStatusWindow ? "Run /force" : "Run /_console");
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    // Slots of switches that have been read are blank.
    if (!argument || !*argument)
      continue;
    const bool quote = std::strpbrk(argument, " \t") != nullptr;
    command += ' ';
    if (quote)
      command += '"';
    command += argument;
    if (quote)
      command += '"';
  }
  return command;
}

const char* argumentWithLineBreak(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (argv[i] && std::strpbrk(argv[i], "\n\r"))
      return argv[i];
  return nullptr;
}

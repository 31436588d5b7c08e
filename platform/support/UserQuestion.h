// A yes/no question to the user of the process, with its title, answered
// through whichever user interface the process has: the console unless an
// upper layer installs the form of its own interface (the status window, a
// front end). The window's form takes precedence over the front end's.
#pragma once

#include <cstdio>

// Asks the question; true for yes. No answer at all is no.
bool sp_AskUserYesNo(const char* question, const char* title);

// The user interfaces that may take the question, lowest precedence first.
enum class UserInterface { FrontEnd, Window };
using UserQuestionForm = bool (*)(const char* question, const char* title);

// Installs the question's form for an interface; null removes it.
void sp_InstallUserQuestion(UserInterface where, UserQuestionForm form);

// The console's form: the question on `out`, after two line ends and
// followed by "\n[yes/no] :", and one word read from `in`: true for "y" or
// "yes" in any case; anything else, or end of input, is no.
bool sp_AskYesNoOnConsole(std::FILE* in, std::FILE* out, const char* question);

// The user's yes/no question and its forms.
#include "platform/support/UserQuestion.h"

#include <atomic>
#include <cctype>
#include <string>

namespace {

// Indexed by UserInterface; runs may ask from threads of their own.
std::atomic<UserQuestionForm> installedForms[2] = {nullptr, nullptr};

} // namespace

bool sp_AskYesNoOnConsole(std::FILE* in, std::FILE* out, const char* question) {
  std::fprintf(out, "\n\n%s\n[yes/no] :", question);
  std::fflush(out);
  std::string word;
  int c = std::fgetc(in);
  while (c != EOF && std::isspace(c))
    c = std::fgetc(in);
  // One word, read to its end but kept only while it could still be "yes".
  while (c != EOF && !std::isspace(c)) {
    if (word.size() < 4)
      word += static_cast<char>(std::tolower(c));
    c = std::fgetc(in);
  }
  return word == "y" || word == "yes";
}

void sp_InstallUserQuestion(UserInterface where, UserQuestionForm form) {
  installedForms[static_cast<int>(where)].store(form);
}

bool sp_AskUserYesNo(const char* question, const char* title) {
  for (const UserInterface where : {UserInterface::Window, UserInterface::FrontEnd})
    if (const UserQuestionForm form = installedForms[static_cast<int>(where)].load())
      return form(question, title);
  return sp_AskYesNoOnConsole(stdin, stdout, question);
}

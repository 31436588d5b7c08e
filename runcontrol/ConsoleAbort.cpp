// Asking the console user whether to stop a run.
#include "runcontrol/ConsoleAbort.h"

#include <cctype>
#include <string>

bool askYesNo(std::FILE* in, std::FILE* out, const char* question) {
  std::fprintf(out, "%s\n[yes/no] :", question);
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

bool confirmAbort(std::FILE* in, std::FILE* out) { return askYesNo(in, out, "\n\nDo you wish to abort?"); }

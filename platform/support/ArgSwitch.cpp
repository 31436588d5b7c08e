// Command-argument readers: switches are blanked in the argument vector as
// they are read; a switch without its values leaves a marker that makes the
// word list report a misfit.
#include "platform/support/ArgSwitch.h"

#include <cstring>
#include <strings.h>

namespace {
// Slots of read switches point at one of these two texts; both are empty, so
// anything else that looks at the vector sees a blank word.
char blankedSlot[1] = {'\0'};
char misfitSlot[1] = {'\0'};

bool isSwitchWord(const char* word, const char* name, bool caseSensitive) {
  if (word == nullptr || word[0] != '/') return false;
  return caseSensitive ? std::strcmp(word + 1, name) == 0 : strcasecmp(word + 1, name) == 0;
}
} // namespace

ArgSwitch::ArgSwitch(int argc, char** argv, const char* name, int valueCount, bool blankWhenRead,
                     bool caseSensitive) {
  for (int i = 1; i < argc; ++i) {
    if (argv[i] == blankedSlot || argv[i] == misfitSlot || !isSwitchWord(argv[i], name, caseSensitive)) continue;
    present_ = true;
    int available = 0;
    while (available < valueCount && i + 1 + available < argc && argv[i + 1 + available] != blankedSlot &&
           argv[i + 1 + available] != misfitSlot)
      ++available;
    for (int v = 0; v < available; ++v) values_.emplace_back(argv[i + 1 + v]);
    if (blankWhenRead) {
      argv[i] = available < valueCount ? misfitSlot : blankedSlot;
      for (int v = 0; v < available; ++v) argv[i + 1 + v] = blankedSlot;
    } else if (available < valueCount) {
      argv[i] = misfitSlot;
    }
    return;
  }
}

YString ArgSwitch::operator[](int i) const {
  return i >= 0 && i < static_cast<int>(values_.size()) ? values_[i] : YString();
}

WordArray::WordArray(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (argv[i] == misfitSlot) fits_ = false;
    else if (argv[i] != blankedSlot && argv[i] != nullptr) words_.emplace_back(argv[i]);
  }
}

YString WordArray::operator[](int i) const {
  return i >= 0 && i < static_cast<int>(words_.size()) ? words_[i] : YString();
}

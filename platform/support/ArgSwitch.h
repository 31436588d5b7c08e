// Command-argument readers: a switch (/name with its values) and the words
// that remain once the switches have been read.
#pragma once

#include "platform/support/YString.h"

#include <vector>

// Reads the switch "/name" and its following values from an argument vector
// (element 0 is the command name). The switch word and its values are blanked
// in the vector when read, so that a later WordArray skips them. A switch
// whose values are missing marks the vector as not fitting: WordArray then
// reports a negative count.
class ArgSwitch {
public:
  ArgSwitch(int argc, char** argv, const char* name, int valueCount, bool blankWhenRead = true,
            bool caseSensitive = false);

  bool present() const { return present_; }
  explicit operator bool() const { return present_; }
  // Value i of the switch; empty when the switch is absent or has fewer values.
  YString operator[](int i) const;

private:
  bool present_ = false;
  std::vector<YString> values_;
};

// The arguments after the command name that are neither switches nor values
// of switches already read.
class WordArray {
public:
  WordArray(int argc, char** argv);

  // Negative when a switch read before did not find its values.
  int count() const { return fits_ ? static_cast<int>(words_.size()) : -1; }
  // Word i; empty past the end.
  YString operator[](int i) const;

private:
  bool fits_ = true;
  std::vector<YString> words_;
};

// The named parameters of a waveform: a fixed table of names
// with default value texts, filled from "name value" pairs of the
// waveform's text, and the test for a word that looks like a number.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/support/YString.h"

// A digit first, or "-" or "." and, after any further "-" and "." characters,
// a digit; `leadingDot` false refuses a word that begins with ".".
bool pwlLooksNumeric(std::string_view word, bool leadingDot = true);

struct PwlNamedParam {
  const char* name;
  const char* defaultText; // "" when the parameter has no default
  const char* messageName = nullptr; // the name the value message uses, when not `name`
};

class PwlNamedParamTable {
public:
  PwlNamedParamTable(std::initializer_list<PwlNamedParam> params);

  // Splits the text into words at spaces; a word equal to a name (ignoring
  // case) takes the following word as its value text, which must look
  // numeric and be finite. pwlsSyntax with "Unexpected value after '<name>':
  // <word>" otherwise; a name that is the last word keeps its default.
  int read(const YString& text, YString& error);

  // The value text converted in engineering notation; empty text gives 0.
  double value(std::string_view name) const;
  // Given when the value text is not empty.
  bool given(std::string_view name) const;
  // The value truncated toward zero, limited to the range of int.
  int integer(std::string_view name) const;

private:
  struct Entry {
    PwlNamedParam param;
    std::string text;
  };
  const Entry& entry(std::string_view name) const;

  std::vector<Entry> entries_;
};

// The words of a text separated by spaces, without empty ones.
std::vector<std::string> pwlSplitWords(std::string_view text);

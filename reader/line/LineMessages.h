// The messages reported against a netlist line. Almost every line has none,
// so the text sits behind a pointer: a line without messages costs one word.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "reader/line/LazyBox.h"

class LineMessages {
public:
  bool isEmpty() const { return !text_.get() || text_.get()->empty(); }
  const std::string& str() const { return text_.get() ? *text_.get() : none(); }
  const char* c_str() const { return str().c_str(); }
  void append(std::string_view more) { text_.make() += more; }

  friend bool operator==(const LineMessages& messages, std::string_view text) { return messages.str() == text; }
  friend std::ostream& operator<<(std::ostream& out, const LineMessages& messages) { return out << messages.str(); }

private:
  static const std::string& none() {
    static const std::string empty;
    return empty;
  }

  LazyBox<std::string> text_;
};

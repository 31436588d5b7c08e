// The messages reported against a netlist line. Almost every line has none,
// so the text sits behind a pointer: a line without messages costs one word.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <string_view>

class LineMessages {
public:
  LineMessages() = default;
  LineMessages(const LineMessages& other) : text_(copyOf(other)) {}
  LineMessages& operator=(const LineMessages& other) {
    if (this != &other)
      text_ = copyOf(other);
    return *this;
  }
  LineMessages(LineMessages&&) noexcept = default;
  LineMessages& operator=(LineMessages&&) noexcept = default;

  bool isEmpty() const { return !text_ || text_->empty(); }
  const std::string& str() const { return text_ ? *text_ : none(); }
  const char* c_str() const { return str().c_str(); }
  void append(std::string_view more) {
    if (!text_)
      text_ = std::make_unique<std::string>();
    *text_ += more;
  }

  friend bool operator==(const LineMessages& messages, std::string_view text) { return messages.str() == text; }
  friend std::ostream& operator<<(std::ostream& out, const LineMessages& messages) { return out << messages.str(); }

private:
  static std::unique_ptr<std::string> copyOf(const LineMessages& other) {
    return other.text_ ? std::make_unique<std::string>(*other.text_) : nullptr;
  }
  static const std::string& none() {
    static const std::string empty;
    return empty;
  }

  std::unique_ptr<std::string> text_;
};

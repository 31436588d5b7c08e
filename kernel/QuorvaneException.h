// The simulator's general exception: a numeric code and a message text.
#pragma once

#include <exception>
#include <string>

class QuorvaneException : public std::exception {
public:
  QuorvaneException(int code, std::string message) : code_(code), message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  int code() const { return code_; }
  const std::string& message() const { return message_; }

private:
  int code_;
  std::string message_;
};

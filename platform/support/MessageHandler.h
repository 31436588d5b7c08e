// Message output: handlers that receive errors, warnings, information and plain
// text, and the process-wide default handler (replaceable, so tests capture it).
#pragma once

#include <cstdio>
#include <mutex>
#include <string>

#include "platform/support/PrintfArg.h"

class MessageHandler {
public:
  enum Kind { Error, Warning, Info, Text };

  virtual ~MessageHandler() = default;

  template <class... A>
  void error(const char* format, const A&... args) { emit(Error, PrintfBuf::printf(format, {PrintfArg(args)...})); }
  template <class... A>
  void warning(const char* format, const A&... args) { emit(Warning, PrintfBuf::printf(format, {PrintfArg(args)...})); }
  template <class... A>
  void info(const char* format, const A&... args) { emit(Info, PrintfBuf::printf(format, {PrintfArg(args)...})); }
  template <class... A>
  void printf(const char* format, const A&... args) { emit(Text, PrintfBuf::printf(format, {PrintfArg(args)...})); }

  // Receives one formatted message; handlers decide where it goes.
  virtual void emit(Kind kind, const std::string& text) = 0;
};

// Drops everything.
class NullMessageHandler : public MessageHandler {
public:
  void emit(Kind, const std::string&) override {}
};

// Collects everything into one text (errors and warnings included as given).
class StringMessageHandler : public MessageHandler {
public:
  void emit(Kind kind, const std::string& text) override;
  std::string text() const;
  void clear();

private:
  mutable std::mutex mutex_;
  std::string text_;
};

// Writes plain text and information to standard output, errors and warnings
// to standard error. Errors and warnings are whole lines: one that does not
// end with a line break gets one, so that successive messages stay apart.
class ConsoleMessageHandler : public MessageHandler {
public:
  explicit ConsoleMessageHandler(FILE* output = stdout, FILE* errors = stderr) : output_(output), errors_(errors) {}
  void emit(Kind kind, const std::string& text) override;

private:
  std::mutex mutex_;
  FILE* output_;
  FILE* errors_;
};

MessageHandler* sp_GetDefaultMessageHandler();
// Replaces the default handler (null restores the console); returns the previous one.
MessageHandler* sp_SetDefaultMessageHandler(MessageHandler* handler);

// Installs a handler as the default for the lifetime of the scope.
class ScopedDefaultMessageHandler {
public:
  explicit ScopedDefaultMessageHandler(MessageHandler* handler) : previous_(sp_SetDefaultMessageHandler(handler)) {}
  ~ScopedDefaultMessageHandler() { sp_SetDefaultMessageHandler(previous_); }
  ScopedDefaultMessageHandler(const ScopedDefaultMessageHandler&) = delete;
  ScopedDefaultMessageHandler& operator=(const ScopedDefaultMessageHandler&) = delete;

private:
  MessageHandler* previous_;
};

// Formatted output through the default handler: plain text (up to four
// arguments), to an open file (nothing when the file is null, as when it
// could not be opened), and as an error (up to two arguments).
void qz_printf(const char* format, const PrintfArg& a1 = {}, const PrintfArg& a2 = {}, const PrintfArg& a3 = {},
               const PrintfArg& a4 = {});
void qz_fprintf(FILE* file, const char* format, const PrintfArg& a1 = {}, const PrintfArg& a2 = {},
                const PrintfArg& a3 = {}, const PrintfArg& a4 = {});
void qz_error(const char* format, const PrintfArg& a1 = {}, const PrintfArg& a2 = {});

// The message handlers and the process-wide default.
#include "platform/support/MessageHandler.h"

#include <atomic>

// Routes formatted messages: qz_printf and qz_error hand their text to the current default
// handler, while qz_fprintf writes straight to a file. The string and console handlers each guard
// their output with a mutex of their own. A null default stands for the console handler, which the
// getter and the setter put in its place when they return.
void StringMessageHandler::emit(Kind, const std::string& text) {
  std::lock_guard lock(mutex_);
  text_ += text;
}

// Returns a copy made under the lock; a reference could change under the caller when another
// thread emits.
std::string StringMessageHandler::text() const {
  std::lock_guard lock(mutex_);
  return text_;
}

void StringMessageHandler::clear() {
  std::lock_guard lock(mutex_);
  text_.clear();
}

void ConsoleMessageHandler::emit(Kind kind, const std::string& text) {
  std::lock_guard lock(mutex_);
  const bool wholeLine = kind == Error || kind == Warning;
  FILE* out = wholeLine ? errors_ : output_;
  std::fwrite(text.data(), 1, text.size(), out);
  if (wholeLine && !text.empty() && text.back() != '\n')
    std::fputc('\n', out);
  // Flushing each message keeps the two streams in call order when they share a terminal.
  std::fflush(out);
}

namespace {
ConsoleMessageHandler& console() {
  static ConsoleMessageHandler handler;
  return handler;
}
std::atomic<MessageHandler*> currentDefault{nullptr};
} // namespace

MessageHandler* sp_GetDefaultMessageHandler() {
  MessageHandler* h = currentDefault.load();
  return h ? h : &console();
}

MessageHandler* sp_SetDefaultMessageHandler(MessageHandler* handler) {
  // The swap is one atomic step, so two threads replacing the default cannot both get the same
  // previous handler. The handler is not owned and must outlive its time as default.
  MessageHandler* previous = currentDefault.exchange(handler);
  return previous ? previous : &console();
}

void qz_printf(const char* format, const PrintfArg& a1, const PrintfArg& a2, const PrintfArg& a3,
               const PrintfArg& a4) {
  sp_GetDefaultMessageHandler()->emit(MessageHandler::Text, PrintfBuf::printf(format, {a1, a2, a3, a4}));
}

void qz_fprintf(FILE* file, const char* format, const PrintfArg& a1, const PrintfArg& a2, const PrintfArg& a3,
                const PrintfArg& a4) {
  if (!file)
    return;
  const std::string text = PrintfBuf::printf(format, {a1, a2, a3, a4});
  std::fwrite(text.data(), 1, text.size(), file);
}

void qz_error(const char* format, const PrintfArg& a1, const PrintfArg& a2) {
  sp_GetDefaultMessageHandler()->emit(MessageHandler::Error, PrintfBuf::printf(format, {a1, a2}));
}

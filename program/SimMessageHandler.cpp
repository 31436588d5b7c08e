// Message destinations: the status window, standard output, the front end
// and the message file. A trailing form feed is removed from text
// that is shown or written.
#include "program/SimMessageHandler.h"

#include "program/FrontEndChannel.h"

#include <atomic>
#include <cstdio>
#include <unistd.h>

#include "platform/support/AutoFunc.h"
#include "platform/support/DynamicFunctions.h"

namespace {

constexpr char kFormFeed = '\f';

struct MessageDestination {
  int mode = 4;
  YString fileName;
  FILE* file = nullptr;
};

MessageDestination& destination() {
  static MessageDestination d;
  return d;
}

std::string withoutFormFeed(const YString& text) {
  std::string s = text.str();
  if (!s.empty() && s.back() == kFormFeed)
    s.pop_back();
  return s;
}

void writeTo(FILE* file, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), file);
  std::fflush(file);
}

std::atomic<void (*)(const char*)> statusMessagePoster{nullptr};

void closeMessagesFileHook(void*) { closeMessagesFile(); }

const AutoFunc kCloseMessagesFile("Exit", closeMessagesFileHook, "closeMessagesFile");

} // namespace

void SimMessageHandler::emit(Kind kind, const std::string& text) {
  // Errors and warnings are whole lines, so that the next message starts apart.
  if ((kind == Error || kind == Warning) && !text.empty() && text.back() != '\n')
    writeMessage(YString(text + '\n'));
  else
    writeMessage(YString(text));
}

YRef<MessageHandler> getDefaultMessageHandler() {
  static const YRef<MessageHandler> handler(new SimMessageHandler);
  return handler;
}

namespace {
const RegisterDynFuncDef kPublishedHandler("getDefaultMessageHandler", getDefaultMessageHandler);
} // namespace

void setMessageDestination(int mode, const YString& fileName) {
  MessageDestination& d = destination();
  d.mode = mode;
  if (mode == 3) {
    d.fileName = fileName;
    if (!fileName.isEmpty())
      unlink(fileName.c_str());
  }
}

int messageMode() { return destination().mode; }

void installStatusMessagePoster(void (*post)(const char*)) { statusMessagePoster = post; }

void writeMessage(YString text) {
  MessageDestination& d = destination();
  switch (d.mode) {
  case 1:
  case 4:
    writeTo(stdout, withoutFormFeed(text));
    break;
  case 3:
    if (!d.file && !d.fileName.isEmpty()) {
      d.file = std::fopen(d.fileName.c_str(), "w");
      if (!d.file)
        d.fileName = YString();
    }
    if (d.file)
      writeTo(d.file, withoutFormFeed(text));
    break;
  case 0:
    if (const auto post = statusMessagePoster.load())
      post(withoutFormFeed(text).c_str());
    break;
  case 2:
    sendTextToFrontEnd(text.c_str());
    break;
  default:
    break;
  }
}

void closeMessagesFile() {
  MessageDestination& d = destination();
  if (d.file) {
    std::fclose(d.file);
    d.file = nullptr;
  }
  // A later message must not reopen, and so empty, the file.
  d.fileName = YString();
}

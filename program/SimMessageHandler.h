// The process's default message handler and where its text goes: the status
// window, standard output, the front end or a message file, by message mode.
#pragma once

#include "platform/support/MessageHandler.h"
#include "platform/support/YRef.h"
#include "platform/support/YString.h"

// Every kind of message goes to the one destination of the message mode;
// an error or warning that does not end a line is given a line break.
class SimMessageHandler : public MessageHandler {
public:
  void emit(Kind kind, const std::string& text) override;
};

// The process's handler, made on the first request.
YRef<MessageHandler> getDefaultMessageHandler();

// Sets the message mode: 0 status window, 1 standard output, 2 front end,
// 3 message file; 4, standard output, until start-up sets it; any other mode
// drops messages. Mode 3 also names the message file and deletes any file of
// that name at once, so that it never holds text of an earlier process.
void setMessageDestination(int mode, const YString& fileName);
int messageMode();

// The status window's poster of message text, which the window installs when
// it is made; without one, text for the window is dropped.
void installStatusMessagePoster(void (*post)(const char* text));

// Writes one message text to the destination of the message mode.
void writeMessage(YString text);

// Closes the message file when it is open.
void closeMessagesFile();

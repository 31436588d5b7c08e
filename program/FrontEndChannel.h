// The simulator's end of the front-end channel: command messages executed and
// answered, every other message handed to the request protocol, message text
// sent to the front end (kept while it is not connected), the end of the
// event loop when the front end's process ends; and the status command
// channel of the threaded-status start mode, polled during runs.
#pragma once

#include <deque>
#include <memory>
#include <string>

#include "program/QtApplication.h"
#include "platform/support/SimFeDataTransceiver.h"
#include "platform/support/YString.h"

class FeMessageTransceiver : public SimFeDataTransceiver {
public:
  FeMessageTransceiver(const YString& ownName, const YString& peerName);
  ~FeMessageTransceiver() override;

  void processExited() override;
  void receiveConnect(bool /*connected*/) override {}
  void receiveMessage(const unsigned char* message, std::size_t bytes) override;
  void receiveBadMessage(const unsigned char* message, std::size_t bytes) override;

  // Sends the texts that waited for the connection, oldest first.
  void flushPendingTexts();
  void queueText(const YString& text) { pendingTexts_.push_back(text); }

  // Delivers the channel's messages from the running application's event
  // loop, and notes there the end of the process that started this one.
  void watchFromEventLoop();
  void watchParentProcess();

private:
  void runCommand(const YString& command, const YString& folder, const YString& mode);
  void sendReply(int status);

  std::deque<YString> pendingTexts_;
  std::unique_ptr<ReadableWatch> watch_;
  int watched_ = -1;
  // Readable when the process that started this one ends, connected or not.
  int parentHandle_ = -1;
  std::unique_ptr<ReadableWatch> parentWatch_;
};

// Command reply statuses.
constexpr int kCommandSucceeded = 1;
constexpr int kCommandFailed = 2;

// Opens the front-end channel ("SIMFE_TRANSCEIVER_SIM" + ident, peer
// "SIMFE_TRANSCEIVER_FE" + ident) unless it exists.
void startFeMessageTransceiver(const YString* ident);
void closeFeMessageTransceiver();
// Opens, once, the status command channel (name + "_child", peer name + "_parent").
void openStatusChannel(const YString& name);

FeMessageTransceiver* getFrontEndTransceiver();
bool isFrontEndConnected();
FeMessageTransceiver* getStatusChannelTransceiver();
bool isStatusChannelConnected();

// The output of the front-end message mode.
void sendTextToFrontEnd(const char* text);
// A command to the peer: type 0 with the text, an empty folder and mode word.
void sendCommandMessage(DataMessageTranceiver* channel, const std::string& text);
// A text message: type 1, the text and its NUL, 8 spare bytes.
void sendTextMessage(DataMessageTranceiver* channel, const char* text);

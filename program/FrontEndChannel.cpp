// The front-end channel and the status command channel.
#include "program/FrontEndChannel.h"

#include <strings.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "kernel/QuorvaneException.h"
#include "program/CommandExecution.h"
#include "program/QtApplication.h"
#include "runcontrol/Simulation.h"
#include "platform/support/AutoFunc.h"
#include "platform/support/MessageBlock.h"
#include "platform/support/MessageHandler.h"
#include "platform/support/QzException.h"
#include "platform/support/UserQuestion.h"

namespace {

FeMessageTransceiver* frontEnd = nullptr;
FeMessageTransceiver* statusChannel = nullptr;

constexpr int kExceptionExitCode = -1;
constexpr std::size_t kTextSpareBytes = 8;

bool sameWord(const YString& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

void guiStart(void* argument) { startFeMessageTransceiver(static_cast<const YString*>(argument)); }
void guiStop(void*) { closeFeMessageTransceiver(); }

// The thread that opened the front-end channel: the one that executes its commands.
std::thread::id frontEndThread;

// Messages of the front end handled in one poll at most: a front end that
// sends without pause cannot hold the run there.
constexpr int kMessagesPerPoll = 64;

// A run polls here: messages of the status command channel, the event
// loop's events, and the front end's messages. The event loop does not
// deliver these while it handles the command that started the run, so the
// poll reads them itself: "Pause", "Abort" and requests act during the run.
void processEvents(void*) {
  if (statusChannel)
    statusChannel->waitForMessage(0);
  const QtApplication* application = runningQtApplication();
  if (frontEnd && application)
    application->processEvents();
  if (std::this_thread::get_id() != frontEndThread || !frontEnd || !frontEnd->isConnected())
    return;
  for (int handled = 0; handled < kMessagesPerPoll && frontEnd && frontEnd->waitForMessage(0); ++handled) {
  }
}

const AutoFunc kGuiStart("GuiStart", guiStart, "startFeMessageTransceiver");
const AutoFunc kGuiStop("GuiStop", guiStop, "closeFeMessageTransceiver");
const AutoFunc kProcessEvents("ProcessEvents", processEvents, "processEvents");

} // namespace

FeMessageTransceiver::FeMessageTransceiver(const YString& ownName, const YString& peerName)
    : SimFeDataTransceiver(ownName, peerName) {}

FeMessageTransceiver::~FeMessageTransceiver() {
  watch_.reset();
  parentWatch_.reset();
  if (parentHandle_ >= 0)
    close(parentHandle_);
}

void FeMessageTransceiver::watchParentProcess() {
  if (parentHandle_ >= 0)
    return;
  parentHandle_ = static_cast<int>(syscall(SYS_pidfd_open, getppid(), 0));
  const QtApplication* application = runningQtApplication();
  // Started by init (the starter already gone): nothing will ever connect.
  if (parentHandle_ < 0 || getppid() == 1) {
    application->post([this] { processExited(); });
    return;
  }
  parentWatch_ = application->watchReadable(parentHandle_, [this] {
    parentWatch_->setEnabled(false);
    processExited();
  });
}

void FeMessageTransceiver::watchFromEventLoop() {
  const int fd = watchedDescriptor();
  if (fd == watched_)
    return;
  watch_.reset();
  watched_ = fd;
  if (fd < 0)
    return;
  watch_ = runningQtApplication()->watchReadable(fd, [this] {
    // The watch is replaced when the connection takes over from the listening socket.
    watch_->setEnabled(false);
    waitForMessage(0);
    if (watch_)
      watch_->setEnabled(true);
    watchFromEventLoop();
  });
}

void FeMessageTransceiver::processExited() {
  // A run still going has no one to report to: it is stopped, and the loop ends after it.
  if (Simulation* simulation = getCurrentSimulation(); simulation && simulation->inProgress)
    simulation->requestAbort();
  if (const QtApplication* application = runningQtApplication())
    application->quit();
}

void FeMessageTransceiver::sendReply(int status) {
  unsigned char payload[8] = {};
  payload[0] = static_cast<unsigned char>(status);
  const std::vector<unsigned char> reply = UserDataMessage::make(2, payload, sizeof payload);
  sendMessage(reply.data(), reply.size());
}

void FeMessageTransceiver::receiveBadMessage(const unsigned char* message, std::size_t bytes) {
  // A command whose length is wrong is not run, but answered, so that the
  // front end does not wait for it; a request gets its empty answer.
  if (bytes < UserDataMessage::kHeaderBytes)
    return;
  const int16_t type = UserDataMessage::type(message);
  const int32_t tag = UserDataMessage::tag(message);
  if (type == 0) {
    sendReply(kCommandFailed);
  } else if (type > 2 && tag > 0) {
    const std::vector<unsigned char> empty = UserDataMessage::make(type, nullptr, 0, -tag);
    sendMessage(empty.data(), empty.size());
  }
}

void FeMessageTransceiver::receiveMessage(const unsigned char* message, std::size_t bytes) {
  if (UserDataMessage::type(message) != 0) {
    SimFeDataTransceiver::receiveMessage(message, bytes);
    return;
  }
  BlockReader reader(message + UserDataMessage::kHeaderBytes, bytes - UserDataMessage::kHeaderBytes);
  YString command, folder, mode;
  if (!reader.readString(command) || !reader.readString(folder) || !reader.readString(mode)) {
    sendReply(kCommandFailed);
    return;
  }
  runCommand(command, folder, mode);
}

void FeMessageTransceiver::runCommand(const YString& command, const YString& folder, const YString& mode) {
  if (!folder.isEmpty() && chdir(folder.c_str()) != 0) {
    // The folder's result is not examined: the command runs where the process is.
  }
  int error = 0;
  try {
    if (sameWord(mode, "async")) {
      const bool previous = setBlockWrites(true);
      executeCommand(command.c_str(), &error, false, getName());
      setBlockWrites(previous);
      return;
    }
    executeCommand(command.c_str(), &error, sameWord(mode, "guiAction"), getName());
  } catch (const QuorvaneException& e) {
    qz_printf("%s\n", e.what());
    std::exit(kExceptionExitCode);
  } catch (const QzException& e) {
    qz_printf("%s\n", e.what());
    std::exit(kExceptionExitCode);
  }
  sendReply(error ? kCommandFailed : kCommandSucceeded);
}

void FeMessageTransceiver::flushPendingTexts() {
  while (!pendingTexts_.empty()) {
    const YString text = pendingTexts_.front();
    pendingTexts_.pop_front();
    sendTextMessage(this, text.c_str());
  }
}

void sendTextMessage(DataMessageTranceiver* channel, const char* text) {
  const std::size_t length = std::strlen(text);
  std::vector<unsigned char> payload(length + 1 + kTextSpareBytes, 0);
  std::memcpy(payload.data(), text, length);
  const std::vector<unsigned char> message = UserDataMessage::make(1, payload.data(), payload.size());
  channel->sendMessage(message.data(), message.size());
}

void sendCommandMessage(DataMessageTranceiver* channel, const std::string& text) {
  BlockWriter payload;
  payload.writeString(YString(text));
  payload.writeString(YString());
  payload.writeString(YString());
  const std::vector<unsigned char> message = UserDataMessage::make(0, payload.bytes().data(), payload.bytes().size());
  channel->sendMessage(message.data(), message.size());
}

void sendTextToFrontEnd(const char* text) {
  if (!frontEnd)
    return;
  if (!frontEnd->isConnected()) {
    frontEnd->queueText(text);
    return;
  }
  frontEnd->flushPendingTexts();
  sendTextMessage(frontEnd, text);
}

namespace {

// The user's yes/no question, told to the front end as message text. The
// channel has no question message, and a front end that knows none would
// never answer: the run does not wait and the answer is no. Asked whether to
// abort, the front end's user says yes by sending "Abort", which acts at the
// run's next poll.
bool tellFrontEnd(const char* question, const char* title) {
  sendTextToFrontEnd((std::string(title) + "\n" + question + "\n").c_str());
  return false;
}

} // namespace

void startFeMessageTransceiver(const YString* ident) {
  if (frontEnd)
    return;
  sp_InstallUserQuestion(UserInterface::FrontEnd, tellFrontEnd);
  frontEndThread = std::this_thread::get_id();
  const YString suffix = ident ? *ident : YString();
  frontEnd = new FeMessageTransceiver(YString(std::string("SIMFE_TRANSCEIVER_SIM") + suffix.c_str()),
                                      YString(std::string("SIMFE_TRANSCEIVER_FE") + suffix.c_str()));
  if (!frontEnd->listen())
    std::fprintf(stderr, "*** ERROR *** Cannot open the front-end channel '%s'\n", frontEnd->getName().c_str());
  frontEnd->watchFromEventLoop();
  frontEnd->watchParentProcess();
}

void closeFeMessageTransceiver() {
  sp_InstallUserQuestion(UserInterface::FrontEnd, nullptr);
  delete frontEnd;
  frontEnd = nullptr;
}

void openStatusChannel(const YString& name) {
  if (statusChannel)
    return;
  statusChannel = new FeMessageTransceiver(YString(std::string(name.c_str()) + "_child"),
                                           YString(std::string(name.c_str()) + "_parent"));
  statusChannel->connect(0);
}

FeMessageTransceiver* getFrontEndTransceiver() { return frontEnd; }
bool isFrontEndConnected() { return frontEnd && frontEnd->isConnected(); }
FeMessageTransceiver* getStatusChannelTransceiver() { return statusChannel; }
bool isStatusChannelConnected() { return statusChannel && statusChannel->isConnected(); }

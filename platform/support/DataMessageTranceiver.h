// A named two-way channel of whole messages between this process and one
// peer process, over a Unix-domain sequenced-packet socket in a private
// per-user folder. One end listens on its own name and accepts only the
// process that started this one; the other end connects to the peer's name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/support/YString.h"

// The header of every message: type, two zero bytes, total length (header
// included), a tag (0 in plain messages; the serial of a request) and the
// payload. The messages of a result link carry no tag: their payload follows
// the length at byte 8.
struct UserDataMessage {
  static constexpr std::size_t kHeaderBytes = 12;
  static constexpr std::size_t kLinkHeaderBytes = 8;
  static constexpr std::size_t kMaxBytes = 16u << 20;
  // A message longer than a socket buffer takes travels in pieces of at most
  // kPieceBytes, each a message of type kPieceType whose payload is the next
  // part of the message and whose tag is 1 while more pieces follow, 0 on
  // the last; the receiver puts them together and handles the whole. Pieces
  // carry the tag on every channel, result links included.
  static constexpr std::size_t kPieceBytes = 64u << 10;
  static constexpr int16_t kPieceType = INT16_MIN;

  // Builds a message of the type with the payload; the tag is 0.
  static std::vector<unsigned char> make(int16_t type, const void* payload, std::size_t bytes, int32_t tag = 0);
  // Builds a message of a result link: no tag, the payload at byte 8.
  static std::vector<unsigned char> makeUntagged(int16_t type, const void* payload, std::size_t bytes);
  static int16_t type(const unsigned char* message);
  static uint32_t length(const unsigned char* message);
  static int32_t tag(const unsigned char* message);
  // At least a header of that size, and a length field equal to the bytes that arrived.
  static bool isWhole(const unsigned char* message, std::size_t bytes, std::size_t headerBytes = kHeaderBytes);
};

class DataMessageTranceiver {
public:
  DataMessageTranceiver(const YString& ownName, const YString& peerName);
  virtual ~DataMessageTranceiver();
  DataMessageTranceiver(const DataMessageTranceiver&) = delete;
  DataMessageTranceiver& operator=(const DataMessageTranceiver&) = delete;

  // The peer process ended or closed its end.
  virtual void processExited() {}
  // A command message (type 0); the text is the payload's first string block.
  virtual void receiveCommand(const YString& /*text*/) {}
  virtual void receiveConnect(bool /*connected*/) {}
  // One whole message whose length field matches what arrived.
  virtual void receiveMessage(const unsigned char* message, std::size_t bytes);
  // A message shorter than its header or whose length field is not its size.
  virtual void receiveBadMessage(const unsigned char* /*message*/, std::size_t /*bytes*/) {}

  // Listens on the own name; the peer connects later. False when the name
  // cannot be bound.
  bool listen();
  // Connects to the peer's name, trying again for up to timeoutMs.
  bool connect(int timeoutMs);
  bool isConnected() const { return connection_ >= 0; }
  const YString& getName() const { return ownName_; }
  const YString& getPeerName() const { return peerName_; }
  // The descriptor to watch for input: the connection, else the listening socket.
  int watchedDescriptor() const { return connection_ >= 0 ? connection_ : listener_; }

  // Sends one message; false when there is no connection or it failed.
  bool sendMessage(const unsigned char* message, std::size_t bytes);
  // A send that the peer does not take within this time fails; 0, the
  // default, waits as long as the peer takes.
  void setSendTimeout(int timeoutMs);
  // Handles what is waiting (a peer connecting, messages, the peer's end)
  // for up to timeoutMs; returns after the first message or the time-out,
  // true when something was handled.
  bool waitForMessage(int timeoutMs);
  // Frames this channel's messages as a result link's: no tag, the payload
  // at byte 8 (kLinkHeaderBytes). Set before the first message.
  void setUntagged() { headerBytes_ = UserDataMessage::kLinkHeaderBytes; }
  // Where the payload of this channel's messages starts.
  std::size_t headerBytes() const { return headerBytes_; }
  // While on, a message is handled only after the one before it is handled
  // (nested delivery from inside a handler is held back). Returns the previous setting.
  bool setBlockWrites(bool on);

  // The open channel of this process with that own name, or null.
  static DataMessageTranceiver* findTranceiver(const char* name);
  // The private folder of the channel names, made on first use.
  static YString channelFolder();
  // The pid of the peer process, 0 before it connected.
  int peerPid() const { return peerPid_; }
  // The process whose connection the listening end accepts: by default
  // (0) the parent process, the one that started this one.
  void setAcceptedPeer(int pid) { acceptedPeer_ = pid; }

private:
  void acceptPeer();
  void readOne();
  void dropConnection();
  void applySendTimeout() const;

  YString ownName_;
  YString peerName_;
  YString boundPath_;
  int listener_ = -1;
  int connection_ = -1;
  int peerPid_ = 0;
  int acceptedPeer_ = 0;
  int sendTimeoutMs_ = 0;
  std::size_t headerBytes_ = UserDataMessage::kHeaderBytes;
  bool blockWrites_ = false;
  int delivering_ = 0;
  // The pieces of a long message received so far.
  std::vector<unsigned char> pieces_;
  // The pieces of one message go out together, whichever thread sends.
  std::mutex sending_;
};

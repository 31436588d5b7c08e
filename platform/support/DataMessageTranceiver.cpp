// Unix-domain sequenced-packet channels in a private per-user folder.
#include "platform/support/DataMessageTranceiver.h"

#include "platform/support/MessageBlock.h"
#include "platform/support/PrivateFolder.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

namespace {

// The lock and the set are built on first use, so a channel constructed during static
// initialisation finds them ready.
std::mutex& openChannelsLock() {
  static std::mutex lock;
  return lock;
}

std::set<DataMessageTranceiver*>& openChannels() {
  static std::set<DataMessageTranceiver*> channels;
  return channels;
}

// Writes the lowest byte first whatever the processor's order: 0x0102 in two bytes becomes 02 01.
void putLittle(unsigned char* at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i)
    at[i] = static_cast<unsigned char>(value >> (8 * i));
}

uint32_t getLittle(const unsigned char* at, int bytes) {
  uint32_t value = 0;
  for (int i = 0; i < bytes; ++i)
    value |= static_cast<uint32_t>(at[i]) << (8 * i);
  return value;
}

// The socket address of a name in the channel folder; false when the name
// holds a slash or the path does not fit.
bool addressOf(const YString& name, sockaddr_un& address) {
  // An unusable folder comes back empty and would give the path "/name", which is why callers test
  // the folder as well.
  const std::string path = std::string(DataMessageTranceiver::channelFolder().c_str()) + "/" + name.c_str();
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  if (name.isEmpty() || std::strchr(name.c_str(), '/') || path.size() >= sizeof address.sun_path)
    return false;
  // The size test above leaves room for the terminating zero set by memset.
  std::memcpy(address.sun_path, path.c_str(), path.size());
  return true;
}

} // namespace

// Bytes 2 and 3 keep the zero fill, and the length counts the header: a payload of 5 bytes is sent
// with length 17. The payload may be null when bytes is 0.
std::vector<unsigned char> UserDataMessage::make(int16_t type, const void* payload, std::size_t bytes, int32_t tag) {
  std::vector<unsigned char> message(kHeaderBytes + bytes, 0);
  putLittle(message.data(), static_cast<uint16_t>(type), 2);
  putLittle(message.data() + 4, static_cast<uint32_t>(message.size()), 4);
  putLittle(message.data() + 8, static_cast<uint32_t>(tag), 4);
  if (bytes)
    std::memcpy(message.data() + kHeaderBytes, payload, bytes);
  return message;
}

std::vector<unsigned char> UserDataMessage::makeUntagged(int16_t type, const void* payload, std::size_t bytes) {
  std::vector<unsigned char> message(kLinkHeaderBytes + bytes, 0);
  putLittle(message.data(), static_cast<uint16_t>(type), 2);
  putLittle(message.data() + 4, static_cast<uint32_t>(message.size()), 4);
  if (bytes)
    std::memcpy(message.data() + kLinkHeaderBytes, payload, bytes);
  return message;
}

int16_t UserDataMessage::type(const unsigned char* message) {
  // The cast restores the sign, so the bytes 00 80 read as kPieceType and not as 32768.
  return static_cast<int16_t>(getLittle(message, 2));
}

uint32_t UserDataMessage::length(const unsigned char* message) { return getLittle(message + 4, 4); }

int32_t UserDataMessage::tag(const unsigned char* message) {
  return static_cast<int32_t>(getLittle(message + 8, 4));
}

bool UserDataMessage::isWhole(const unsigned char* message, std::size_t bytes, std::size_t headerBytes) {
  // The header size is tested first, since length() reads bytes 4 to 7 and must not run past a
  // short message.
  return bytes >= headerBytes && bytes <= kMaxBytes && length(message) == bytes;
}

// Worked out anew on each call from TMPDIR and the user id, giving for example
// /tmp/sim-channels-1000. Both processes need the same TMPDIR, or they look for each other in
// different folders.
YString DataMessageTranceiver::channelFolder() {
  const char* base = std::getenv("TMPDIR");
  std::string folder = base && *base ? base : "/tmp";
  folder += "/sim-channels-" + std::to_string(getuid());
  // A folder that another user owns or others may enter is not used.
  std::string cause;
  if (!sp_MakePrivateFolder(folder, cause))
    return YString();
  return YString(folder);
}

DataMessageTranceiver::DataMessageTranceiver(const YString& ownName, const YString& peerName)
    : ownName_(ownName), peerName_(peerName) {
  std::lock_guard<std::mutex> guard(openChannelsLock());
  openChannels().insert(this);
}

DataMessageTranceiver::~DataMessageTranceiver() {
  {
    // Leaves the set before the descriptors close, so findTranceiver cannot hand out a half-closed
    // channel.
    std::lock_guard<std::mutex> guard(openChannelsLock());
    openChannels().erase(this);
  }
  if (connection_ >= 0)
    close(connection_);
  if (listener_ >= 0)
    close(listener_);
  // The path is set only while this end is listening, so a connecting end never removes its peer's
  // name.
  if (!boundPath_.isEmpty())
    unlink(boundPath_.c_str());
}

// The lock is released on return, so the caller must make sure that the channel outlives its use
// of the pointer. If several channels share a name, the one found depends on their addresses in
// the set.
DataMessageTranceiver* DataMessageTranceiver::findTranceiver(const char* name) {
  std::lock_guard<std::mutex> guard(openChannelsLock());
  for (DataMessageTranceiver* channel : openChannels())
    if (channel->ownName_ == name)
      return channel;
  return nullptr;
}

bool DataMessageTranceiver::listen() {
  sockaddr_un address;
  if (listener_ >= 0 || !addressOf(ownName_, address) || channelFolder().isEmpty())
    return false;
  listener_ = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (listener_ < 0)
    return false;
  // A socket file left behind by an earlier process would make bind fail.
  unlink(address.sun_path);
  if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 4) != 0) {
    close(listener_);
    listener_ = -1;
    return false;
  }
  boundPath_ = address.sun_path;
  return true;
}

// Tries at least once, even with a time-out of 0, because the deadline is looked at only after a
// failed attempt. The repeated attempts give the peer time to start listening. A channel that is
// already connected reports success at once.
bool DataMessageTranceiver::connect(int timeoutMs) {
  sockaddr_un address;
  if (connection_ >= 0)
    return true;
  if (!addressOf(peerName_, address) || channelFolder().isEmpty())
    return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0)
      return false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      ucred credentials{};
      socklen_t size = sizeof credentials;
      getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size);
      // The listening end must belong to this user.
      if (credentials.uid != getuid()) {
        close(fd);
        return false;
      }
      connection_ = fd;
      peerPid_ = credentials.pid;
      // The time-out may have been set before there was a socket to apply it to.
      applySendTimeout();
      // Called once the connection is in place, so the handler can already send.
      receiveConnect(true);
      return true;
    }
    // Each attempt uses a fresh socket, since the state of one whose connect failed is
    // unspecified.
    close(fd);
    if (std::chrono::steady_clock::now() >= deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Takes one waiting caller. A refused caller is closed and the channel goes on listening; an
// accepted one ends the listening.
void DataMessageTranceiver::acceptPeer() {
  const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0)
    return;
  ucred credentials{};
  socklen_t size = sizeof credentials;
  // Only the process that started this one may drive it, and only once.
  if (connection_ >= 0 || getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
      credentials.uid != getuid() || credentials.pid != (acceptedPeer_ ? acceptedPeer_ : getppid())) {
    close(fd);
    return;
  }
  connection_ = fd;
  peerPid_ = credentials.pid;
  applySendTimeout();
  // One peer per channel: later callers find no name to connect to.
  close(listener_);
  listener_ = -1;
  unlink(boundPath_.c_str());
  // Cleared so that the destructor does not unlink a name that may have been bound again since.
  boundPath_ = YString();
  receiveConnect(true);
}

bool DataMessageTranceiver::sendMessage(const unsigned char* message, std::size_t bytes) {
  if (connection_ < 0)
    return false;
  // A short message is one packet, which the socket keeps whole, so it needs no lock. It may pass
  // between the pieces of a long one, because the receiver collects pieces separately.
  if (bytes <= UserDataMessage::kPieceBytes)
    return send(connection_, message, bytes, MSG_NOSIGNAL) == static_cast<ssize_t>(bytes);
  // Pieces carry no mark of the message they belong to, so two long messages sent at once would be
  // joined into one.
  const std::lock_guard<std::mutex> guard(sending_);
  constexpr std::size_t kPart = UserDataMessage::kPieceBytes - UserDataMessage::kHeaderBytes;
  // A piece carries up to 65524 bytes besides its header. A message of 100000 bytes goes as 65524
  // with tag 1, then 34476 with tag 0. MSG_NOSIGNAL makes a closed peer a failed send instead of a
  // SIGPIPE.
  for (std::size_t at = 0; at < bytes; at += kPart) {
    const std::size_t part = std::min(kPart, bytes - at);
    const std::vector<unsigned char> piece =
        UserDataMessage::make(UserDataMessage::kPieceType, message + at, part, at + part < bytes ? 1 : 0);
    if (send(connection_, piece.data(), piece.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(piece.size()))
      return false;
  }
  return true;
}

void DataMessageTranceiver::setSendTimeout(int timeoutMs) {
  sendTimeoutMs_ = timeoutMs > 0 ? timeoutMs : 0;
  applySendTimeout();
}

void DataMessageTranceiver::applySendTimeout() const {
  if (connection_ < 0)
    return;
  // Splits into seconds and microseconds: 2500 ms becomes 2 and 500000. Zero in both means no
  // limit to the socket.
  const timeval limit{sendTimeoutMs_ / 1000, sendTimeoutMs_ % 1000 * 1000};
  setsockopt(connection_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

bool DataMessageTranceiver::setBlockWrites(bool on) {
  const bool previous = blockWrites_;
  blockWrites_ = on;
  return previous;
}

void DataMessageTranceiver::dropConnection() {
  close(connection_);
  // Reset before the handlers run, so that they see the channel as disconnected; peerPid_ still
  // names the peer that went away.
  connection_ = -1;
  receiveConnect(false);
  processExited();
}

void DataMessageTranceiver::readOne() {
  // A message larger than the limit is read whole and discarded as bad.
  const ssize_t size = recv(connection_, nullptr, 0, MSG_PEEK | MSG_TRUNC);
  if (size <= 0) {
    // A size of 0 is the peer's end. After EAGAIN or EINTR the connection is still good and is
    // left for the next call.
    if (size == 0 || (errno != EAGAIN && errno != EINTR))
      dropConnection();
    return;
  }
  // The peek has given the packet's real size. One over the limit gets an empty buffer, so the
  // read below removes it from the queue and receiveBadMessage is told of zero bytes.
  std::vector<unsigned char> message(static_cast<std::size_t>(size) <= UserDataMessage::kMaxBytes ? size : 0);
  const ssize_t got = recv(connection_, message.data(), message.size(), MSG_TRUNC);
  if (got <= 0) {
    dropConnection();
    return;
  }
  // Pieces carry the tag on every channel; whole messages the channel's header.
  const bool piece = message.size() >= UserDataMessage::kLinkHeaderBytes &&
                     UserDataMessage::type(message.data()) == UserDataMessage::kPieceType;
  if (!UserDataMessage::isWhole(message.data(), message.size(), piece ? UserDataMessage::kHeaderBytes : headerBytes_)) {
    receiveBadMessage(message.data(), message.size());
    return;
  }
  if (piece) {
    const bool more = UserDataMessage::tag(message.data()) != 0;
    // Pieces beyond the longest message make the whole bad.
    if (pieces_.size() + message.size() - UserDataMessage::kHeaderBytes <= UserDataMessage::kMaxBytes)
      pieces_.insert(pieces_.end(), message.begin() + UserDataMessage::kHeaderBytes, message.end());
    else
      pieces_.assign(1, 0);
    if (more)
      return;
    // The whole moves into message and pieces_ is emptied before delivery, so a handler that waits
    // for further messages can collect a new long one.
    message.swap(pieces_);
    pieces_.clear();
    // The joined message is checked again with this channel's own header size, and it may not be a
    // piece itself.
    if (!UserDataMessage::isWhole(message.data(), message.size(), headerBytes_) ||
        UserDataMessage::type(message.data()) == UserDataMessage::kPieceType) {
      receiveBadMessage(message.data(), message.size());
      return;
    }
  }
  // Counts how deep delivery is nested, for the test in waitForMessage. It is changed again after
  // the handler returns, so a handler must not destroy its channel.
  ++delivering_;
  receiveMessage(message.data(), message.size());
  --delivering_;
}

bool DataMessageTranceiver::waitForMessage(int timeoutMs) {
  // Called from inside a handler while writes are blocked, this returns at once without waiting;
  // the message stays queued in the socket.
  if (blockWrites_ && delivering_ > 0)
    return false;
  const int fd = watchedDescriptor();
  if (fd < 0)
    return false;
  pollfd watch{fd, POLLIN, 0};
  if (poll(&watch, 1, timeoutMs) <= 0)
    return false;
  // Without a connection the descriptor polled was the listening socket, so input means a caller.
  // The result is true even when acceptPeer refuses it.
  if (connection_ < 0) {
    acceptPeer();
    return true;
  }
  // A hang-up or error also goes to readOne, which notices the peer's end and drops the
  // connection.
  if (!(watch.revents & (POLLIN | POLLHUP | POLLERR)))
    return false;
  // This may have taken just one piece of a long message, so a caller waiting for a particular
  // message has to call again until it arrives.
  readOne();
  return true;
}

void DataMessageTranceiver::receiveMessage(const unsigned char* message, std::size_t bytes) {
  // A plain channel knows only commands; a malformed one is ignored.
  if (UserDataMessage::type(message) != 0)
    return;
  // readOne has checked that the message holds at least headerBytes_, so the subtraction cannot
  // wrap.
  BlockReader reader(message + headerBytes_, bytes - headerBytes_);
  YString text;
  if (reader.readString(text))
    receiveCommand(text);
}

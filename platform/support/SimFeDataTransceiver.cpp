// Serving, asking and one-way requests.
#include "platform/support/SimFeDataTransceiver.h"

#include <atomic>
#include <chrono>
#include <cstdint>

#include "platform/support/MessageHandler.h"

namespace {

std::atomic<CopyDataObject*>& entry(CopyDataMessageId id) {
  static std::atomic<CopyDataObject*> table[kCopyDataIds];
  return table[id];
}

bool validId(CopyDataMessageId id) { return id >= 0 && id < kCopyDataIds; }

// Whether the served object of each identifier is carrying out a request.
std::atomic<bool>& inService(CopyDataMessageId id) {
  static std::atomic<bool> table[kCopyDataIds];
  return table[id];
}

} // namespace

CopyDataObject* cdResultsEntry(CopyDataMessageId id) { return validId(id) ? entry(id).load() : nullptr; }

CopyDataRegistration::CopyDataRegistration(CopyDataMessageId id, CopyDataObject* object)
    : id_(validId(id) ? id : -1), previous_(id_ >= 0 ? entry(id_).exchange(object) : nullptr) {}

CopyDataRegistration::~CopyDataRegistration() {
  if (id_ >= 0)
    entry(id_).store(previous_);
}

std::vector<unsigned char> requestMessage(const CopyDataObject& object, CopyDataMessageId id, int32_t serial) {
  BlockWriter writer;
  object.writeBlock(writer);
  return UserDataMessage::make(static_cast<int16_t>(id), writer.bytes().data(), writer.bytes().size(), serial);
}

void SimFeDataTransceiver::receiveMessage(const unsigned char* message, std::size_t bytes) {
  const int16_t type = UserDataMessage::type(message);
  const int32_t tag = UserDataMessage::tag(message);
  const unsigned char* payload = message + UserDataMessage::kHeaderBytes;
  const std::size_t payloadBytes = bytes - UserDataMessage::kHeaderBytes;
  if (type >= 0 && type <= 2) {
    DataMessageTranceiver::receiveMessage(message, bytes);
    return;
  }
  if (tag < 0) {
    // Only answers to requests this end made are kept.
    if (tag != INT32_MIN && -tag <= lastSerial_)
      answers_[-tag].assign(payload, payload + payloadBytes);
    return;
  }
  serve(type, tag, payload, payloadBytes);
}

void SimFeDataTransceiver::serve(CopyDataMessageId id, int32_t serial, const unsigned char* payload,
                                 std::size_t bytes) {
  CopyDataObject* object = cdResultsEntry(id);
  bool answered = false;
  // A served object carrying out a request may wait for the peer, which may
  // send the same request again: serving it would overwrite the object in
  // use and, answered so over and over, nest without end. It is refused.
  if (object && inService(id).exchange(true)) {
    qz_error("*** ERROR *** Request %d refused: it arrived while the same request was being served\n", id);
    object = nullptr;
  } else if (object) {
    struct ServiceEnd {
      CopyDataMessageId id;
      ~ServiceEnd() { inService(id).store(false); }
    } serviceEnd{id};
    BlockReader reader(payload, bytes);
    if (object->readBlock(reader, this) && object->execute() && serial > 0) {
      const std::vector<unsigned char> answer = requestMessage(*object, id, -serial);
      sendMessage(answer.data(), answer.size());
      answered = true;
    }
  }
  // The asker never waits in vain: a request that was not served gets an empty answer.
  if (!answered && serial > 0) {
    const std::vector<unsigned char> empty = UserDataMessage::make(static_cast<int16_t>(id), nullptr, 0, -serial);
    sendMessage(empty.data(), empty.size());
  }
}

bool SimFeDataTransceiver::callRemoteFunction(YRef<CopyDataObject> object, CopyDataMessageId id, int timeoutMs) {
  if (!object || !isConnected())
    return false;
  const int32_t serial = ++lastSerial_;
  const std::vector<unsigned char> request = requestMessage(*object, id, serial);
  if (!sendMessage(request.data(), request.size()))
    return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    auto found = answers_.find(serial);
    if (found != answers_.end()) {
      const std::vector<unsigned char> block = std::move(found->second);
      answers_.erase(found);
      BlockReader reader(block.data(), block.size());
      return !block.empty() && object->readBlock(reader, this);
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (!isConnected() || left.count() <= 0)
      return false;
    waitForMessage(static_cast<int>(left.count()));
  }
}

bool SimFeDataTransceiver::sendSimFeMessage(const CopyDataObject* object, CopyDataMessageId id) {
  if (!object)
    return false;
  const std::vector<unsigned char> message = requestMessage(*object, id, 0);
  return sendMessage(message.data(), message.size());
}

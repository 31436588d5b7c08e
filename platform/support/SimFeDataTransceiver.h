// Requests over a data-message channel: self-serialising request objects,
// the table of objects this process serves, asking the peer and waiting for
// its answer, and one-way records.
//
// A request travels as a message whose type is the request identifier and
// whose tag is its serial (0 for a one-way record); the answer has the same
// type and the negated serial, and an empty payload when the request could
// not be served (no object under the identifier, a block that does not read
// whole, an object that holds no answer, or a request that arrives while
// the same request is being served, which is refused with a message).
#pragma once

#include <map>
#include <vector>

#include "platform/support/DataMessageTranceiver.h"
#include "platform/support/MessageBlock.h"
#include "platform/support/YRef.h"

using CopyDataMessageId = int;

class CopyDataObject {
public:
  virtual ~CopyDataObject() = default;
  // Reads the fields from the block; false when the block does not hold them whole.
  virtual bool readBlock(BlockReader& reader, DataMessageTranceiver* from) = 0;
  virtual void writeBlock(BlockWriter& writer) const = 0;
  // Exactly the bytes writeBlock writes.
  virtual int getBlockBytes() const = 0;
  // Carries out a served request; true when the object now holds the answer.
  virtual bool execute() { return false; }
};

// The served objects by identifier.
constexpr int kCopyDataIds = 32;
CopyDataObject* cdResultsEntry(CopyDataMessageId id);

// Enters a served object under its identifier while the registration lives.
class CopyDataRegistration {
public:
  CopyDataRegistration(CopyDataMessageId id, CopyDataObject* object);
  ~CopyDataRegistration();
  CopyDataRegistration(const CopyDataRegistration&) = delete;
  CopyDataRegistration& operator=(const CopyDataRegistration&) = delete;

private:
  CopyDataMessageId id_;
  CopyDataObject* previous_;
};

class SimFeDataTransceiver : public DataMessageTranceiver {
public:
  using DataMessageTranceiver::DataMessageTranceiver;

  // Answers arrive here; requests are served from the table.
  void receiveMessage(const unsigned char* message, std::size_t bytes) override;

  // Sends the object's block under the identifier and reads the answer into
  // it; false, the object unchanged, when no whole answer came within the
  // time-out or the peer went away.
  bool callRemoteFunction(YRef<CopyDataObject> object, CopyDataMessageId id, int timeoutMs = 10000);
  // Sends the object's block as a one-way record.
  bool sendSimFeMessage(const CopyDataObject* object, CopyDataMessageId id);

private:
  void serve(CopyDataMessageId id, int32_t serial, const unsigned char* payload, std::size_t bytes);

  int32_t lastSerial_ = 0;
  std::map<int32_t, std::vector<unsigned char>> answers_;
};

// The block of an object as a request message.
std::vector<unsigned char> requestMessage(const CopyDataObject& object, CopyDataMessageId id, int32_t serial);

// Fuzz target of the channel's message reading: the bytes are one message as
// it arrives from a peer. A message that is not whole is refused; a whole one
// is served by an unconnected channel (a registered list request and the
// status record), and every block that reads must write back to the bytes it
// was read from.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/kelvar/SimFeDataTransceiver.h"
#include "program/SendSimStatus.h"

namespace {

// A served request of a list of names.
struct NameList : CopyDataObject {
  bool readBlock(BlockReader& reader, DataMessageTranceiver*) override {
    names.clear();
    int32_t count = 0;
    if (!reader.readCount(count, 4))
      return false;
    for (int32_t i = 0; i < count; ++i) {
      YString name;
      if (!reader.readString(name))
        return false;
      names.push_back(name);
    }
    return true;
  }
  void writeBlock(BlockWriter& writer) const override {
    writer.writeInt32(static_cast<int32_t>(names.size()));
    for (const YString& n : names)
      writer.writeString(n);
  }
  int getBlockBytes() const override {
    int bytes = 4;
    for (const YString& n : names)
      bytes += static_cast<int>(BlockWriter::stringBytes(n));
    return bytes;
  }
  bool execute() override { return true; }
  std::vector<YString> names;
};

NameList served;
const CopyDataRegistration kServed(4, &served);

// Writing the object again must give the bytes it consumed.
void checkRoundTrip(const CopyDataObject& object, const unsigned char* block, std::size_t consumed) {
  BlockWriter writer;
  object.writeBlock(writer);
  if (writer.bytes().size() != consumed || static_cast<int>(consumed) != object.getBlockBytes() ||
      std::memcmp(writer.bytes().data(), block, consumed) != 0)
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!UserDataMessage::isWhole(data, size))
    return 0;
  const unsigned char* payload = data + UserDataMessage::kHeaderBytes;
  const std::size_t bytes = size - UserDataMessage::kHeaderBytes;

  SimFeDataTransceiver channel(YString("fuzz-own"), YString("fuzz-peer"));
  channel.receiveMessage(data, size);

  NameList list;
  BlockReader listReader(payload, bytes);
  if (list.readBlock(listReader, nullptr))
    checkRoundTrip(list, payload, bytes - listReader.remaining());

  SendSimStatus record;
  BlockReader recordReader(payload, bytes);
  if (record.readBlock(recordReader, nullptr))
    checkRoundTrip(record, payload, bytes - recordReader.remaining());

  // A command: three strings.
  BlockReader command(payload, bytes);
  YString text, folder, mode;
  if (command.readString(text) && command.readString(folder) && command.readString(mode) &&
      text.length() + folder.length() + mode.length() + 12 > bytes)
    std::abort();
  return 0;
}

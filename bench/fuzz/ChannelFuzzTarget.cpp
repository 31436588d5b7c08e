// Fuzz target of the channel's message reading: the bytes are one message as
// it arrives from a peer. A message that is not whole is refused; a whole one
// is served by an unconnected channel of the program (its served requests
// read and carried out), handed to the result sink as an answer of the front
// end, and read by every request object: a block that reads must write back
// as many bytes as it consumed and read again to the same contents, and every
// object's size must be the size it writes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/support/SimFeDataTransceiver.h"
#include "program/ChooseDataRequest.h"
#include "program/ExchangeOptions.h"
#include "program/FrontEndCommandRequest.h"
#include "program/FrontEndVars.h"
#include "program/LookupRequests.h"
#include "program/PrintRequest.h"
#include "program/RemoteEvaluation.h"
#include "program/RemoteScript.h"
#include "program/RemoteSimData.h"
#include "program/SendSimStatus.h"

namespace {

std::vector<unsigned char> written(const CopyDataObject& object) {
  BlockWriter writer;
  object.writeBlock(writer);
  if (static_cast<int>(writer.bytes().size()) != object.getBlockBytes())
    std::abort();
  return writer.bytes();
}

template <class T>
std::vector<unsigned char> readAndWrite(const std::vector<unsigned char>& block) {
  T object;
  BlockReader reader(block.data(), block.size());
  if (!object.readBlock(reader, nullptr) || reader.remaining() != 0)
    std::abort();
  return written(object);
}

// Reads the block into a fresh object; when it reads, what it writes has
// the size it consumed, and reading and writing that again and once more
// (lists read back reversed, flags as 0 or 1) gives the same bytes.
template <class T>
void checkRoundTrip(const unsigned char* block, std::size_t bytes) {
  T first;
  BlockReader reader(block, bytes);
  if (!first.readBlock(reader, nullptr)) {
    written(first);
    return;
  }
  const std::vector<unsigned char> once = written(first);
  const std::vector<unsigned char> twice = readAndWrite<T>(once);
  if (once.size() != bytes - reader.remaining() || twice.size() != once.size() || readAndWrite<T>(twice) != once)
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
  // The served objects keep what they read; their sizes stay exact.
  for (CopyDataMessageId id : {kCommandListRequestId, kChooseDataRequestId, kFunctionListRequestId,
                               kModelLookupRequestId, kFrontEndVarsRequestId, kExchangeOptionsRequestId})
    if (const CopyDataObject* served = cdResultsEntry(id))
      written(*served);

  // The result sink's reading of the front end's answers.
  static RemoteSimData sink;
  sink.takeReply(data, size);

  checkRoundTrip<CommandsArray>(payload, bytes);
  checkRoundTrip<FunctionsArray>(payload, bytes);
  checkRoundTrip<FindModelFunc>(payload, bytes);
  checkRoundTrip<GetVars>(payload, bytes);
  checkRoundTrip<PrintResultsRequest>(payload, bytes);
  checkRoundTrip<EnterFeCommand>(payload, bytes);
  checkRoundTrip<RunScript>(payload, bytes);
  checkRoundTrip<EvaluateRemote>(payload, bytes);
  checkRoundTrip<SendSimStatus>(payload, bytes);
  // The analysis settings request answers in another form: its size only.
  FillChooseData settings;
  BlockReader settingsReader(payload, bytes);
  settings.readBlock(settingsReader, nullptr);
  written(settings);

  // A command: three strings.
  BlockReader command(payload, bytes);
  YString text, folder, mode;
  if (command.readString(text) && command.readString(folder) && command.readString(mode) &&
      text.length() + folder.length() + mode.length() + 12 > bytes)
    std::abort();
  return 0;
}

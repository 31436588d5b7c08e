// The model lookup, function list and command list requests, each served by
// one process-wide object.
#include "program/LookupRequests.h"

#include "kernel/ExtSimRegistry.h"
#include "modellib/ModelDefinitionLookup.h"
#include "platform/support/MessageHandler.h"
#include "platform/commands/ScpRegistry.h"

namespace {

// Three front-end requests are answered here, each by one long-lived object registered under its
// message id. readBlock and writeBlock use the same field order, so one layout serves request and
// answer alike, and getBlockBytes must add up to exactly what writeBlock puts out. Between reading
// and writing, execute turns the request held in the object into its answer. Because the objects
// are reused, whatever a request leaves in them is still there when the next one arrives.
FindModelFunc servedModelLookup;
FunctionsArray servedFunctionList;
CommandsArray servedCommandList;
// The registrations take the addresses of the objects above; objects of one file are constructed
// in the order of their declaration, so those must stay declared first.
const CopyDataRegistration kModelLookup(kModelLookupRequestId, &servedModelLookup);
const CopyDataRegistration kFunctionList(kFunctionListRequestId, &servedFunctionList);
const CopyDataRegistration kCommandList(kCommandListRequestId, &servedCommandList);

// Counts the length field in front of the text as well as the text itself.
int textBytes(const YString& text) { return static_cast<int>(BlockWriter::stringBytes(text)); }

} // namespace

FindModelFunc::FindModelFunc() { location.lineNumber = 1; }

bool FindModelFunc::readBlock(BlockReader& r, DataMessageTranceiver*) {
  int32_t pins = 0, start = 0, end = 0, line = 0;
  unsigned char wasFound = 0;
  if (!r.readString(modelName) || !r.readString(modelType) || !r.readString(simulatorType) || !r.readInt32(pins) ||
      !r.readString(location.path) || !r.readInt32(start) || !r.readInt32(end) || !r.readInt32(line) ||
      !r.readByte(wasFound))
    return false;
  // The numbers and the flag are taken over only once the whole block has been read; the strings
  // and the path go straight into the members, so a failed read may already have changed those.
  pinCount = pins;
  location.startOffset = start;
  location.endOffset = end;
  location.lineNumber = line;
  found = wasFound != 0;
  return true;
}

void FindModelFunc::writeBlock(BlockWriter& w) const {
  w.writeString(modelName);
  w.writeString(modelType);
  w.writeString(simulatorType);
  w.writeInt32(pinCount);
  w.writeString(location.path);
  w.writeInt32(static_cast<int32_t>(location.startOffset));
  w.writeInt32(static_cast<int32_t>(location.endOffset));
  w.writeInt32(location.lineNumber);
  w.writeByte(found ? 1 : 0);
}

int FindModelFunc::getBlockBytes() const {
  // The 33 base bytes are four string lengths (16), four integers (16) and the flag (1). textBytes
  // counts the lengths again, hence the 16 taken off: texts of 3, 1, 0 and 10 characters give 17 +
  // 7 + 5 + 4 + 14 = 47.
  return kBaseBytes - 16 + textBytes(modelName) + textBytes(modelType) + textBytes(simulatorType) +
         textBytes(location.path);
}

bool FindModelFunc::execute() {
  NullMessageHandler discard;
  // The search works on a copy, so a failed one cannot disturb the location that goes back with
  // the answer.
  SymbolLoc where = location;
  int pins = -1;
  found = findModelDefinition(modelName, modelType, simulatorType, where, pins, YString(), &discard);
  if (found)
    location = where;
  pinCount = found ? pins : -1;
  // A model that is not found is still an answered request; the outcome travels in `found`.
  return true;
}

// A read replaces the list: the served instance is read into by every
// request, and one that does not read must not leave its entries behind.
bool FunctionsArray::readBlock(BlockReader& r, DataMessageTranceiver*) {
  functions.clear();
  int32_t count = 0;
  if (!r.readCount(count, FunctionInfo::kBaseBytes))
    return false;
  for (int32_t i = 0; i < count; ++i) {
    FunctionInfo entry;
    if (!entry.readBlock(r))
      return false;
    // Adding at the head reverses the block: entries sent as A, B, C are held as C, B, A.
    functions.addHead(std::move(entry));
  }
  return true;
}

void FunctionsArray::writeBlock(BlockWriter& w) const {
  w.writeInt32(static_cast<int32_t>(functions.size()));
  for (const FunctionInfo& entry : functions)
    entry.writeBlock(w);
}

int FunctionsArray::getBlockBytes() const {
  int bytes = 4;
  for (const FunctionInfo& entry : functions)
    bytes += entry.getBlockBytes();
  return bytes;
}

bool FunctionsArray::execute() {
  vec_GetFunctions(functions);
  return true;
}

bool CommandsArray::readBlock(BlockReader& r, DataMessageTranceiver*) {
  commands.clear();
  int32_t count = 0;
  if (!r.readCount(count, kEntryBaseBytes))
    return false;
  for (int32_t i = 0; i < count; ++i) {
    CommandListEntry entry;
    // The flags travel in the order bit 0, bit 2, bit 1, which writeBlock must match.
    unsigned char bits[3] = {};
    if (!r.readString(entry.name) || !r.readString(entry.second) || !r.readByte(bits[0]) || !r.readByte(bits[1]) ||
        !r.readByte(bits[2]))
      return false;
    entry.flagBit0 = bits[0] != 0;
    entry.flagBit2 = bits[1] != 0;
    entry.flagBit1 = bits[2] != 0;
    commands.addHead(std::move(entry));
  }
  return true;
}

void CommandsArray::writeBlock(BlockWriter& w) const {
  w.writeInt32(static_cast<int32_t>(commands.size()));
  for (const CommandListEntry& entry : commands) {
    w.writeString(entry.name);
    w.writeString(entry.second);
    w.writeByte(entry.flagBit0 ? 1 : 0);
    w.writeByte(entry.flagBit2 ? 1 : 0);
    w.writeByte(entry.flagBit1 ? 1 : 0);
  }
}

int CommandsArray::getBlockBytes() const {
  // The 4 bytes are the entry count; each entry then has 11 fixed bytes, two string lengths and
  // three flags, so plain text lengths are added here.
  int bytes = 4;
  for (const CommandListEntry& entry : commands)
    bytes += kEntryBaseBytes + static_cast<int>(entry.name.length() + entry.second.length());
  return bytes;
}

bool CommandsArray::execute() {
  // Each answer holds the command list once, whatever earlier requests held.
  commands.clear();
  // The co-simulators are loaded first: the commands they announce are listed too.
  std::vector<YString> coSimulatorCommands;
  extSimGetCommandNames(&coSimulatorCommands);
  for (const ScpCommandDef* command : scp_Commands()) {
    // Flags of 9 (8 + 1) list the command with flagBit0 set, 8 lists it with all three clear, and
    // 1 leaves it out.
    const int flags = command->flags();
    if ((flags & kFrontEndCommandFlag) == 0)
      continue;
    // The initializers follow the member order of CommandListEntry, where bit 2 comes before bit
    // 1. The head insertion here and the one in readBlock cancel out, so a receiver ends up with
    // the registry's order.
    commands.addHead(CommandListEntry{YString(command->name()), YString(), (flags & 1) != 0, (flags & 4) != 0,
                                      (flags & 2) != 0});
  }
  return true;
}

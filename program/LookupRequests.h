// Served requests through which a front end looks things up in the program:
// where a model is defined in the model library and how many pins it has,
// the descriptions of the registered script functions, and the command list.
#pragma once

#include "platform/support/SimFeDataTransceiver.h"
#include "platform/support/SymbolLoc.h"
#include "platform/support/YList.h"
#include "platform/results/FunctionList.h"

constexpr CopyDataMessageId kCommandListRequestId = 4;
constexpr CopyDataMessageId kFunctionListRequestId = 11;
constexpr CopyDataMessageId kModelLookupRequestId = 14;

class FindModelFunc : public CopyDataObject {
public:
  FindModelFunc();

  bool readBlock(BlockReader& reader, DataMessageTranceiver* from) override;
  void writeBlock(BlockWriter& writer) const override;
  int getBlockBytes() const override;
  // On success the location and pin count are the definition's; otherwise
  // the pin count is -1 and the location the one the request carried.
  bool execute() override;

  static constexpr int kBaseBytes = 33;

  YString modelName;
  YString modelType; // a model type name or a device letter
  YString simulatorType;
  int32_t pinCount = -1;
  // Only the path, the offsets and the line number travel.
  SymbolLoc location;
  bool found = false;
};

class FunctionsArray : public CopyDataObject {
public:
  bool readBlock(BlockReader& reader, DataMessageTranceiver* from) override;
  void writeBlock(BlockWriter& writer) const override;
  int getBlockBytes() const override;
  // Replaces the list by the descriptions of every registered function.
  bool execute() override;

  YList<FunctionInfo> functions;
};

// One command of the list: its name, a second text (empty from the program)
// and bits 0, 2 and 1 of its registration flags, in that order.
struct CommandListEntry {
  YString name;
  YString second;
  bool flagBit0 = false;
  bool flagBit2 = false;
  bool flagBit1 = false;
};

class CommandsArray : public CopyDataObject {
public:
  bool readBlock(BlockReader& reader, DataMessageTranceiver* from) override;
  void writeBlock(BlockWriter& writer) const override;
  int getBlockBytes() const override;
  // Replaces the list by the commands a front end may send, in the reverse of
  // the registry's order.
  bool execute() override;

  static constexpr int kEntryBaseBytes = 11;

  YList<CommandListEntry> commands;
};

// The registration flag of the commands a front end may send.
constexpr int kFrontEndCommandFlag = 8;

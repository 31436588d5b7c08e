// The front end's variables as name and value pairs: asked of the front end,
// and relayed when another process asks this one for them.
#pragma once

#include "platform/support/SimFeDataTransceiver.h"
#include "platform/support/YList.h"
#include "reader/circ/FrontEndVariables.h"

constexpr CopyDataMessageId kFrontEndVarsRequestId = 15;
// The same request asked of the peer of the status command channel.
constexpr CopyDataMessageId kStatusPeerVarsRequestId = 16;

using FrontEndVar = FrontEndVariable;

class GetVars : public CopyDataObject {
public:
  // Empties the list first; entries stand in the reverse of their block order.
  bool readBlock(BlockReader& reader, DataMessageTranceiver* from) override;
  void writeBlock(BlockWriter& writer) const override;
  int getBlockBytes() const override;
  // Asks the front end; no answer of its own without a connected front end.
  bool execute() override;

  static constexpr int kEntryBaseBytes = 12;

  YList<FrontEndVar> vars;
};

// Replaces the list by the front end's variables, or without a connected
// front end by the status peer's; without either the list stays as it was,
// and a failed exchange empties it.
void fetchFrontEndVars(YList<FrontEndVar>& list);

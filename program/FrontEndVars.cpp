// Fetching and relaying the front end's variables.
#include "program/FrontEndVars.h"

#include <mutex>
#include <vector>

#include "program/FrontEndChannel.h"

namespace {

GetVars servedVars;
const CopyDataRegistration kServedVars(kFrontEndVarsRequestId, &servedVars);

// The variables a netlist reads, in the list's order. Parallel runs read
// their netlists on threads of their own: one exchange at a time.
std::vector<FrontEndVariable> variablesForNetlists() {
  static std::mutex exchangeLock;
  const std::lock_guard<std::mutex> guard(exchangeLock);
  YList<FrontEndVar> list;
  fetchFrontEndVars(list);
  return std::vector<FrontEndVariable>(list.begin(), list.end());
}

const bool kNetlistVariables = (setFrontEndVariableSource(variablesForNetlists), true);

} // namespace

bool GetVars::readBlock(BlockReader& r, DataMessageTranceiver*) {
  vars.clear();
  int32_t count = 0;
  if (!r.readCount(count, kEntryBaseBytes))
    return false;
  for (int32_t i = 0; i < count; ++i) {
    FrontEndVar pair;
    if (!r.readString(pair.name) || !r.readDouble(pair.value))
      return false;
    vars.addHead(std::move(pair));
  }
  return true;
}

void GetVars::writeBlock(BlockWriter& w) const {
  w.writeInt32(static_cast<int32_t>(vars.size()));
  for (const FrontEndVar& pair : vars) {
    w.writeString(pair.name);
    w.writeDouble(pair.value);
  }
}

int GetVars::getBlockBytes() const {
  int bytes = 4;
  for (const FrontEndVar& pair : vars)
    bytes += kEntryBaseBytes + static_cast<int>(pair.name.length());
  return bytes;
}

bool GetVars::execute() {
  if (!isFrontEndConnected())
    return false;
  fetchFrontEndVars(vars);
  return true;
}

void fetchFrontEndVars(YList<FrontEndVar>& list) {
  const auto request = YRef<GetVars>::make();
  // A failed exchange leaves the request's list empty, and so the caller's.
  if (isFrontEndConnected())
    getFrontEndTransceiver()->callRemoteFunction(YRef<CopyDataObject>(request), kFrontEndVarsRequestId);
  else if (isStatusChannelConnected())
    getStatusChannelTransceiver()->callRemoteFunction(YRef<CopyDataObject>(request), kStatusPeerVarsRequestId);
  else
    return;
  list = request->vars;
}

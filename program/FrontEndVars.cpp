// Fetching and relaying the front end's variables.
#include "program/FrontEndVars.h"

#include "program/FrontEndChannel.h"

namespace {

GetVars servedVars;
const CopyDataRegistration kServedVars(kFrontEndVarsRequestId, &servedVars);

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
  if (!isFrontEndConnected())
    return;
  const auto request = YRef<GetVars>::make();
  // A failed exchange leaves the request's list empty, and so the caller's.
  getFrontEndTransceiver()->callRemoteFunction(YRef<CopyDataObject>(request), kFrontEndVarsRequestId);
  list = request->vars;
}

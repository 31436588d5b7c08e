// The option exchange over a request channel: the peer sends settings to
// make, reading the request makes them, and the answer lists every option
// with its type, default and value, and the settings that were refused.
//
// Block: the settings (int32 count, then name and value strings), the
// options (int32 count, then name string, int32 type — 0 boolean,
// 1 integer, 2 real, 3 text — default and value strings, in name order) and
// the refusals (int32 count, then one message string each). A setting with
// an empty value returns its option to the default.
#pragma once

#include <utility>
#include <vector>

#include "platform/support/SimFeDataTransceiver.h"
#include "platform/support/UserOptions.h"

class RequestOptions : public CopyDataObject {
public:
  // Reads the block whole and then makes its settings: the settings list is
  // emptied, the options list holds the store as it now is, the refusals say
  // which settings were not made and why.
  bool readBlock(BlockReader& reader, DataMessageTranceiver* from) override;
  void writeBlock(BlockWriter& writer) const override;
  int getBlockBytes() const override;

  std::vector<std::pair<YString, YString>> settings;
  std::vector<UserOptionEntry> options;
  std::vector<YString> refused;
};

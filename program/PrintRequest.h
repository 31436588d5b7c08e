// The request through which the program has the front end that holds a
// run's results print them into the run's list file.
#pragma once

#include "platform/support/SimFeDataTransceiver.h"
#include "runcontrol/ResultsPrint.h"

constexpr CopyDataMessageId kPrintResultsRequestId = 13;

class PrintResultsRequest : public CopyDataObject {
public:
  PrintResultsRequest() = default;
  explicit PrintResultsRequest(const PrintSimulationResults& request) : request(request) {}

  // Empties the print values first; they keep the block's order.
  bool readBlock(BlockReader& reader, DataMessageTranceiver* from) override;
  void writeBlock(BlockWriter& writer) const override;
  int getBlockBytes() const override;

  static constexpr int kBaseBytes = 53;
  static constexpr int kValueBaseBytes = 12;

  PrintSimulationResults request;
  YString reserved; // carried unchanged
};

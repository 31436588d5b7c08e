// The served request through which a front end's analysis dialog has the
// program read a netlist's analysis and options lines into analysis
// settings: it answers with the option defaults, two sets of settings and
// the options the lines change.
#pragma once

#include <memory>
#include <vector>

#include "platform/support/SimFeDataTransceiver.h"
#include "runcontrol/NetlistPrescan.h"

constexpr CopyDataMessageId kChooseDataRequestId = 6;

class FillChooseData : public CopyDataObject {
public:
  // One netlist line; the second text is kept and sent back unchanged.
  struct Line {
    YString text;
    YString second;
    bool enabled = false;
    bool stepsDisabled = false;
  };

  FillChooseData();

  bool readBlock(BlockReader& reader, DataMessageTranceiver* from) override;
  void writeBlock(BlockWriter& writer) const override;
  int getBlockBytes() const override;
  // Scans the lines into fresh settings; the settings the request carried are dropped.
  bool execute() override;

  std::vector<Line> lines;
  std::shared_ptr<ChooseSettings> settings;
};

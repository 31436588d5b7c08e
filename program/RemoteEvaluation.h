// The request through which an expression over result vectors is evaluated
// where the results are held: by the front end when a run's data link is a
// front-end link, otherwise in this process's result store.
#pragma once

#include <vector>

#include "platform/support/SimFeDataTransceiver.h"

constexpr CopyDataMessageId kEvaluateRemoteRequestId = 24;

class EvaluateRemote : public CopyDataObject {
public:
  EvaluateRemote() = default;
  EvaluateRemote(const YString& expression, const YString& group, int mode)
      : expression(expression), group(group), mode(static_cast<unsigned char>(mode)) {}

  bool readBlock(BlockReader& reader, DataMessageTranceiver* from) override;
  void writeBlock(BlockWriter& writer) const override;
  int getBlockBytes() const override;

  // Evaluates in the result store: in `group`, or the current group when it
  // is empty, over the group's final division when `mode` is not 0. The
  // current group stays as it was.
  void evaluateLocally();

  YString expression;
  YString group;
  std::vector<double> values; // complex results as real and imaginary pairs
  YString message;            // what the evaluation reported
  unsigned char mode = 0;
};

// Evaluates the expression through the channel with the link name when it
// is a front-end link, else in this process; `values` and `message` receive
// the result, both empty when the front end did not answer.
void remoteEvaluate(const YString& expression, const YString& group, int mode, std::vector<double>& values,
                    const YString& linkName, YString& message);
// The same in the current group, over all of it.
void remoteEvaluateInCurrentGroup(const YString& expression, std::vector<double>& values, const YString& linkName,
                                  YString& message);

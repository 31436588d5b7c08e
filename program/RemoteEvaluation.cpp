// Evaluating expressions over result vectors where the results are held.
#include "program/RemoteEvaluation.h"

#include "platform/results/GroupEvaluation.h"
#include "statistics/StoredResultEvaluation.h"

bool EvaluateRemote::readBlock(BlockReader& reader, DataMessageTranceiver*) {
  int32_t count = 0;
  if (!reader.readString(expression) || !reader.readString(message) || !reader.readString(group) ||
      !reader.readByte(mode) || !reader.readCount(count, sizeof(double)))
    return false;
  values.resize(static_cast<std::size_t>(count));
  for (double& value : values)
    reader.readDouble(value);
  return !reader.failed();
}

void EvaluateRemote::writeBlock(BlockWriter& writer) const {
  writer.writeString(expression);
  writer.writeString(message);
  writer.writeString(group);
  writer.writeByte(mode);
  writer.writeInt32(static_cast<int32_t>(values.size()));
  for (double value : values)
    writer.writeDouble(value);
}

int EvaluateRemote::getBlockBytes() const {
  return static_cast<int>(BlockWriter::stringBytes(expression) + BlockWriter::stringBytes(message) +
                          BlockWriter::stringBytes(group) + 1 + 4 + 8 * values.size());
}

void EvaluateRemote::evaluateLocally() { vec_EvaluateInGroup(expression, group, mode, values, message); }

void remoteEvaluate(const YString& expression, const YString& group, int mode, std::vector<double>& values,
                    const YString& linkName, YString& message) {
  const YRef<EvaluateRemote> request = YRef<EvaluateRemote>::make(expression, group, mode);
  if (auto* link = dynamic_cast<SimFeDataTransceiver*>(DataMessageTranceiver::findTranceiver(linkName.c_str()))) {
    // A lost or unreadable answer leaves nothing of a half-read block.
    if (!link->callRemoteFunction(YRef<CopyDataObject>(request), kEvaluateRemoteRequestId)) {
      request->values.clear();
      request->message = YString();
    }
  } else {
    request->evaluateLocally();
  }
  values = request->values;
  message = request->message;
}

void remoteEvaluateInCurrentGroup(const YString& expression, std::vector<double>& values, const YString& linkName,
                                  YString& message) {
  remoteEvaluate(expression, YString(), 0, values, linkName, message);
}

namespace {
// The statistical runs read their results back through this evaluation.
const StoredResultEvaluatorRegistration kStoredResultEvaluator(remoteEvaluate);
} // namespace

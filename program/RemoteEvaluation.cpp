// Evaluating expressions over result vectors where the results are held.
#include "program/RemoteEvaluation.h"

#include <algorithm>

#include "platform/results/ResultStore.h"
#include "platform/results/VectorExpression.h"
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

void EvaluateRemote::evaluateLocally() {
  values.clear();
  message = YString();
  // The group is looked up, not made current: the current group stays.
  const ResultGroup* target = vec_FindGroup(group.isEmpty() ? vec_GetCurrentGroupName() : group);
  VectorValue result;
  if (!target || !vec_EvaluateExpression(*target, expression, result)) {
    message = YString("Cannot evaluate '" + expression.str() + "'");
    return;
  }
  // The final division holds the points from its first one on; a constant
  // or a value per step is the same in every division.
  std::size_t first = 0;
  if (mode != 0 && !target->divisions.empty()) {
    const int reference = target->referenceVector();
    const std::size_t points =
        reference >= 0 ? target->pointCount(static_cast<std::size_t>(reference)) : 0;
    if (result.values.size() == points)
      first = std::min(target->divisions.back().firstPoint, points);
  }
  for (std::size_t k = first; k < result.values.size(); ++k) {
    values.push_back(result.values[k].real());
    if (result.isComplex)
      values.push_back(result.values[k].imag());
  }
}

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

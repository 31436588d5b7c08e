// Printing a run's results in the front end that holds them.
#include "program/PrintRequest.h"

#include "program/FrontEndChannel.h"

namespace {

// Print requests for results held by a front end are packed into one block and sent there. The
// registered printer wraps a copy of the request in a PrintResultsRequest and calls the front end
// with it, while readBlock rebuilds the same request on the receiving side. The field order in
// writeBlock, the reads in readBlock and the sizes in getBlockBytes describe one layout and have
// to change together.
int textBytes(const YString& text) { return static_cast<int>(BlockWriter::stringBytes(text)); }

// A run that hands its results to the front end has them printed there.
void printInFrontEnd(const PrintSimulationResults& request) {
  // Without a front-end channel nothing is sent.
  if (FeMessageTransceiver* frontEnd = getFrontEndTransceiver())
    frontEnd->callRemoteFunction(YRef<CopyDataObject>(YRef<PrintResultsRequest>::make(request)),
                                 kPrintResultsRequestId);
}

const RemoteResultsPrinterRegistration kPrinter(printInFrontEnd);

} // namespace

void PrintResultsRequest::writeBlock(BlockWriter& w) const {
  const PrintSimulationResults& r = request;
  w.writeInt32(r.mode);
  w.writeInt32(r.spec.jobKind);
  w.writeString(r.spec.groupName);
  w.writeInt32(r.spec.parameterCount);
  w.writeString(r.listFile);
  w.writeString(r.analysisCard);
  w.writeString(reserved);
  w.writeByte(r.interpolate ? 1 : 0);
  w.writeInt32(r.pointCount);
  w.writeInt32(r.width);
  w.writeInt32(r.digits);
  w.writeDouble(r.interval);
  // The count closes the fixed part, and readBlock relies on it to know how many values follow.
  w.writeInt32(static_cast<int32_t>(r.printValues.size()));
  for (const PrintValue& value : r.printValues) {
    w.writeString(value.expression);
    w.writeString(value.name);
    w.writeInt32(value.analysisCode);
  }
}

int PrintResultsRequest::getBlockBytes() const {
  const PrintSimulationResults& r = request;
  // The 53 base bytes are seven integers (28), four string lengths (16), the flag (1) and the
  // interval (8); textBytes brings the four lengths in again, so 16 come off. Each value adds 12
  // fixed bytes: two lengths and its code.
  int bytes = kBaseBytes - 16 + textBytes(r.spec.groupName) + textBytes(r.listFile) + textBytes(r.analysisCard) +
              textBytes(reserved);
  for (const PrintValue& value : r.printValues)
    bytes += kValueBaseBytes + static_cast<int>(value.expression.length() + value.name.length());
  return bytes;
}

bool PrintResultsRequest::readBlock(BlockReader& reader, DataMessageTranceiver*) {
  PrintSimulationResults& r = request;
  r.printValues.clear();
  int32_t mode = 0, jobKind = 0, parameters = 0, points = 0, width = 0, digits = 0, count = 0;
  unsigned char interpolate = 0;
  if (!reader.readInt32(mode) || !reader.readInt32(jobKind) || !reader.readString(r.spec.groupName) ||
      !reader.readInt32(parameters) || !reader.readString(r.listFile) || !reader.readString(r.analysisCard) ||
      !reader.readString(reserved) || !reader.readByte(interpolate) || !reader.readInt32(points) ||
      !reader.readInt32(width) || !reader.readInt32(digits) || !reader.readDouble(r.interval) ||
      !reader.readCount(count, kValueBaseBytes))
    return false;
  // Integers and the flag are assigned after the fixed part has been read in full, whereas the
  // strings and the interval are already in place by then, even if a later read failed.
  r.mode = mode;
  r.spec.jobKind = jobKind;
  r.spec.parameterCount = parameters;
  r.interpolate = interpolate != 0;
  r.pointCount = points;
  r.width = width;
  r.digits = digits;
  for (int32_t i = 0; i < count; ++i) {
    PrintValue value;
    if (!reader.readString(value.expression) || !reader.readString(value.name) || !reader.readInt32(value.analysisCode))
      return false;
    // Appending keeps the sender's order; values read before a failure stay in the list.
    r.printValues.push_back(std::move(value));
  }
  return true;
}

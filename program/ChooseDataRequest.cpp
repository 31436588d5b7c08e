// The analysis settings request, served by one process-wide object.
#include "program/ChooseDataRequest.h"

#include "program/ChooseDataBlocks.h"

namespace {

// Reads a request's netlist lines, has them scanned into settings and writes both back, in the
// order readBlock, execute, writeBlock. One object serves every request, so lines and settings
// last until the next one replaces them. getBlockBytes must match what writeBlock produces.
constexpr int kLineBaseBytes = 10;

FillChooseData served;
const CopyDataRegistration kServed(kChooseDataRequestId, &served);

} // namespace

FillChooseData::FillChooseData() : settings(std::make_shared<ChooseSettings>()) {}

bool FillChooseData::readBlock(BlockReader& reader, DataMessageTranceiver*) {
  lines.clear();
  int32_t count = 0;
  if (!reader.readCount(count, kLineBaseBytes))
    return false;
  for (int32_t i = 0; i < count; ++i) {
    Line& line = lines.emplace_back();
    unsigned char enabled = 0, stepsDisabled = 0;
    if (!reader.readString(line.text) || !reader.readString(line.second) || !reader.readByte(enabled) ||
        !reader.readByte(stepsDisabled))
      return false;
    line.enabled = enabled != 0;
    line.stepsDisabled = stepsDisabled != 0;
  }
  return readChooseBlock(reader, *settings);
}

void FillChooseData::writeBlock(BlockWriter& writer) const {
  writer.writeInt32(static_cast<int32_t>(lines.size()));
  for (const Line& line : lines) {
    writer.writeString(line.text);
    writer.writeString(line.second);
    writer.writeByte(line.enabled ? 1 : 0);
    writer.writeByte(line.stepsDisabled ? 1 : 0);
  }
  writeChooseBlock(writer, *settings);
}

// Each line costs its characters plus 10: two 4-byte text lengths and two flag bytes.
int FillChooseData::getBlockBytes() const {
  int bytes = 4;
  for (const Line& line : lines)
    bytes += static_cast<int>(line.text.length() + line.second.length()) + kLineBaseBytes;
  return bytes + chooseBlockBytes(*settings);
}

bool FillChooseData::execute() {
  std::vector<PrescanLine> scanned;
  scanned.reserve(lines.size());
  for (const Line& line : lines)
    scanned.push_back(PrescanLine{line.text, line.enabled, line.stepsDisabled});
  // A new object, not a cleared one: whoever still shares the former settings keeps them
  // unchanged, and nothing the request carried reaches the scan.
  settings = std::make_shared<ChooseSettings>();
  prescanNetlist(*settings, scanned);
  return true;
}

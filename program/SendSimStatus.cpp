// The status record's block and what receiving one does.
#include "program/SendSimStatus.h"

#include "analysis/reports/SimulatorStatusInterface.h"

// Carries a status record across the channel and applies it to the receiver's status object on
// arrival. writeBlock and readBlock must keep one field order, three doubles, two strings, then
// the type, and getBlockBytes must count the same fields. The fields are read in full before
// anything is shown, so a block cut short changes no row.
bool SendSimStatus::readBlock(BlockReader& reader, DataMessageTranceiver*) {
  if (!reader.readDouble(number1) || !reader.readDouble(number2) || !reader.readDouble(number3) ||
      !reader.readString(text1) || !reader.readString(text2) || !reader.readInt32(type))
    return false;
  SimulatorStatusInterface* status = getCurrentStatus();
  switch (type) {
  case kStatusProgress:
    status->setProgressAt(row, number1, number2, number3);
    break;
  case kStatusRunFinished:
    status->setRowComplete(row);
    break;
  case kStatusStep:
    status->setStepAt(row, text1.c_str());
    break;
  case kStatusActivity:
    status->setActivityAt(row, text1.c_str());
    break;
  case kStatusStateWord:
    status->setRowStatus(row, text1.c_str());
    break;
  case kStatusDcopMode:
    status->setDcopModeAt(row, text1.c_str());
    break;
  case kStatusDcopValue:
    status->setDcopValueAt(row, number3);
    break;
  // Other types are accepted but change nothing in the status object.
  default:
    break;
  }
  return true;
}

void SendSimStatus::writeBlock(BlockWriter& writer) const {
  writer.writeDouble(number1);
  writer.writeDouble(number2);
  writer.writeDouble(number3);
  writer.writeString(text1);
  writer.writeString(text2);
  writer.writeInt32(type);
}

// 24 is three doubles of 8 bytes each, and 4 is the type.
int SendSimStatus::getBlockBytes() const {
  return static_cast<int>(24 + BlockWriter::stringBytes(text1) + BlockWriter::stringBytes(text2) + 4);
}

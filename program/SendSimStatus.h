// One status record sent to the process that shows a run's progress, and
// the record types.
#pragma once

#include "platform/support/SimFeDataTransceiver.h"
#include "platform/support/YString.h"

constexpr CopyDataMessageId kSendSimStatusId = 19;

enum StatusRecordType : int32_t {
  kStatusProgress = 1,
  kStatusNetlistName = 2,
  kStatusBeginAnalysis = 3,
  kStatusBeginAnalysisTimed = 4,
  kStatusRunFinished = 5,
  kStatusGroupEnded = 6,
  kStatusStep = 7,
  kStatusGroupName = 10,
  kStatusActivity = 13,
  kStatusStateWord = 14,
  kStatusRaiseWindow = 15,
  kStatusGroupLabel = 16,
  kStatusRunStarted = 17,
  kStatusShowWindow = 19,
  kStatusStart = 20,
  kStatusDcopMode = 21,
  kStatusDcopValue = 22,
};

class SendSimStatus : public CopyDataObject {
public:
  explicit SendSimStatus(int rowOfReceiver = -1) : row(rowOfReceiver) {}
  explicit SendSimStatus(double updatePeriod) : number1(updatePeriod), type(kStatusStart) {}
  SendSimStatus(const char* text, int32_t recordType) : text1(text), type(recordType) {}
  SendSimStatus(double value, double timeStep, double endValue)
      : number1(value), number2(timeStep), number3(endValue), type(kStatusProgress) {}
  SendSimStatus(const char* first, const char* second, double endValue, int32_t recordType)
      : number3(endValue), text1(first), text2(second), type(recordType) {}

  // Reads the record and applies it to the current status object at the row.
  bool readBlock(BlockReader& reader, DataMessageTranceiver* from) override;
  void writeBlock(BlockWriter& writer) const override;
  int getBlockBytes() const override;

  double number1 = 0.0;
  double number2 = 0.0;
  double number3 = 0.0;
  YString text1;
  YString text2;
  int32_t type = 0;
  // Where the receiver shows the record; never sent.
  int row = -1;
};

// Converters of foreign-dialect device lines: each recognises one form by a
// word at a token position and gives the native line kind, a model and
// parameter text. Circuit entry registers them at start-up; the device-line
// handler looks them up.
#pragma once

#include <cstdint>

#include "platform/support/YRef.h"
#include "platform/support/YString.h"

class NetlistLine;

struct ConvertedDevice {
  std::int32_t lineKind = 0; // 0 when empty
  YString modelName;
  YString parameterText; // appended to the line as it is (begins with its own blank)
};

class DeviceLineConverter {
public:
  DeviceLineConverter(std::int32_t kind, const YString& name, std::int32_t index)
      : lineKind(kind), functionName(name), tokenIndex(index) {}
  virtual ~DeviceLineConverter() = default;

  virtual ConvertedDevice getReplacement() = 0;
  // Whether the line is really the foreign form.
  virtual bool matches(const NetlistLine& line) = 0;

  std::int32_t lineKind;
  YString functionName; // compared without regard to case
  std::int32_t tokenIndex; // the device name is token 0
};

// A lookup key only.
class DeviceLineConverterTest : public DeviceLineConverter {
public:
  using DeviceLineConverter::DeviceLineConverter;
  ConvertedDevice getReplacement() override { return ConvertedDevice{}; }
  bool matches(const NetlistLine&) override { return false; }
};

// The converter registered last for an equal key wins.
void addDeviceLineConverter(const YRef<DeviceLineConverter>& converter);
YRef<DeviceLineConverter> findDeviceLineConverter(const DeviceLineConverter& probe);

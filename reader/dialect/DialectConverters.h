// Converters of LTspice and Tarvix device forms that have no native device:
// such lines become 'U' lines of an implicit model. Registered at start-up
// from the hook "InitCli".
#pragma once

#include "reader/deck/DeviceLineConverter.h"

// LTspice: every line of the registered key is the foreign form.
class LtSpiceSourceDeviceLineConverter : public DeviceLineConverter {
public:
  using DeviceLineConverter::DeviceLineConverter;
  ConvertedDevice getReplacement() override;
  bool matches(const NetlistLine& line) override;
};

// Tarvix signal generators: a V or I line whose function word is followed by
// the generator's first keyword.
class TarvixSourceDeviceLineConverter : public DeviceLineConverter {
public:
  using DeviceLineConverter::DeviceLineConverter;
  ConvertedDevice getReplacement() override;
  bool matches(const NetlistLine& line) override;
};

// The OTA converter for 'A' lines and the "d" to "lt_diode" parameter map.
void loadLTSpiceConverters(void*);
// The generator converters for V and I lines.
void loadTARVIXconverters(void*);

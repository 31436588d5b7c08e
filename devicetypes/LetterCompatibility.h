// Whether instance lines of a letter can use a device: the letter's row must
// take a model (unless that test is waived) and allow the device's terminal count.
#pragma once

#include <cstdint>

#include "platform/support/YString.h"

class DeviceDatabaseInterface;

bool isLetterCompatible(DeviceDatabaseInterface* devices, std::int32_t kind, int deviceIndex, bool waiveModelCheck);
// The compatible letters of a device, upper case in quotes and separated by
// ", " ('C', 'D'); empty when the device is not installed.
YString listUsableLetters(DeviceDatabaseInterface* devices, const YString& deviceName);

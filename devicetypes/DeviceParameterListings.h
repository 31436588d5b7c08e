// The model and instance parameters of an installed device, by device or by
// instance letter, in the order of the device's parameter tables: real
// scalars that are settable and askable (or, for outputs, askable only).
#pragma once

#include <cstdint>
#include <list>

#include "platform/support/YString.h"

class DeviceDatabaseInterface;
class ModelMapTable;

// Keywords upper-cased, or with `values` the defaults in engineering form;
// each identifier once, under its first keyword. False when no such device.
bool listModelParameters(DeviceDatabaseInterface* devices, int deviceIndex, std::list<YString>& out, bool values);
// Keywords upper-cased, each identifier once; with `includeUnlisted` also the
// unlisted parameters and every alias keyword. False when no such device.
bool listInstanceParameters(DeviceDatabaseInterface* devices, int deviceIndex, bool outputs, std::list<YString>& out,
                            bool includeUnlisted);
// The instance parameters of the device of the letter's first map entry (at
// the level, unless it is -1); false for letters of any terminal count and
// when that entry's device is not installed.
bool listLetterDeviceParameters(const ModelMapTable& table, DeviceDatabaseInterface* devices, char letter,
                                std::int32_t level, bool outputs, std::list<YString>& out);

// What a source needs besides its input: circuit entry for the scan of option
// lines, and the device database for the compatibility map lines.
#pragma once

class CircuitEntry;
class DeviceDatabaseInterface;

struct SourceServices {
  CircuitEntry* entry = nullptr;
  DeviceDatabaseInterface* devices = nullptr;
};

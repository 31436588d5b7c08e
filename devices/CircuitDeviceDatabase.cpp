// Which device database serves a circuit, for the services that may be called
// without one.
#include "Ckt/Circuit.h"
#include "devices/DeviceDatabase.h"

DeviceDatabaseInterface* CKTdeviceDatabase(Circuit* circuit) {
  return circuit && circuit->deviceDatabase ? circuit->deviceDatabase : DeviceDatabaseImp::instance();
}

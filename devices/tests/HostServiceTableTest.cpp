// The host service table: every position filled with its host function, the
// device lookups it offers, and the program's own copy of the plug-in entry.
#include <gtest/gtest.h>

#include <cstring>

#include "analysis/Truncation.h"
#include "devices/DeviceDatabase.h"
#include "devices/hostif/DeviceLookupServices.h"
#include "devices/hostif/ExtdevDllInterface.h"
#include "devices/tests/TestDevices.h"

// Checks the table returned by extdev_HostInterface() both as raw memory, slot by slot, and
// through calls to its named members. The lookup test registers a device in the process-wide
// database and empties that database at the end, because the singleton outlives the test.
extern "C" int extdev_InitialiseDllInterface(const ExtdevDllInterface* host);

namespace {

// Treats the table as consecutive 8-byte slots, so position 16 is read at byte offset 128. No
// member is named, so a member inserted or moved shows up as a wrong address.
void* entryAt(const ExtdevDllInterface* table, int position) {
  void* entry = nullptr;
  std::memcpy(&entry, reinterpret_cast<const char*>(table) + 8 * position, sizeof entry);
  return entry;
}

TEST(HostServiceTable, TruncationFamilyStandsWherePluginsStoreItAsTheirTruncation) {
  const ExtdevDllInterface* table = extdev_HostInterface();
  const struct {
    int position;
    int (*function)(DEVmodel*, Circuit*, TruncData*);
  } cases[] = {{16, devif_Trunc}, {17, devif_TruncExt}, {64, devif_TruncQuad}};
  for (const auto& c : cases)
    EXPECT_EQ(entryAt(table, c.position), reinterpret_cast<void*>(c.function)) << "position " << c.position;
}

TEST(HostServiceTable, DeviceLookupsUseTheProcessWideDatabaseWithoutACircuit) {
  DeviceDatabaseImp* global = DeviceDatabaseImp::instance();
  TestDevice device("HostTableLookup");
  ASSERT_EQ(global->addDevice(&device), 0);
  const ExtdevDllInterface* table = extdev_HostInterface();

  // The lower-case spelling must still find the device registered as "HostTableLookup".
  const int type = table->devif_FindDevice(nullptr, "hosttablelookup");
  ASSERT_GE(type, 0);
  SPICEdev* found = nullptr;
  EXPECT_TRUE(table->devif_GetDevice(nullptr, type, &found));
  EXPECT_EQ(found, &device);

  EXPECT_EQ(devif_FindDevice(nullptr, "NoSuchDevice"), -1);
  EXPECT_EQ(devif_FindDevice(nullptr, nullptr), -1);
  found = nullptr;
  // The call answers true even here, so callers must compare the result with the placeholder
  // device.
  EXPECT_TRUE(devif_GetDevice(nullptr, global->deviceCount() + 5, &found)) << "an unused index";
  EXPECT_EQ(found, DeviceDatabaseImp::emptyDevice());
  // The database holds the address of a local object, so it is emptied before that object goes
  // away.
  global->clear();
}

TEST(HostServiceTable, ProgramEntryCopiesTheTableAndAnswersZero) {
  EXPECT_EQ(extdev_InitialiseDllInterface(extdev_HostInterface()), 0);
  EXPECT_EQ(extdev_InitialiseDllInterface(nullptr), 0);
}

} // namespace

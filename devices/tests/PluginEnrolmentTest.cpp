// A device plug-in opened at run time enrols its loader in the same list that
// the program's installer walks, and its device reaches the database.
#include <gtest/gtest.h>

#include "devicetypes/LineKind.h"
#include "devicetypes/ModelMapLookup.h"
#include "devices/DeviceDatabase.h"
#include "platform/deviceloaders/DeviceLoader.h"
#include "platform/support/LibraryLoading.h"
#include "platform/support/MessageHandler.h"

namespace {

using PluginEntry = int (*)(const void*);

TEST(PluginEnrolment, OpenedPluginLoaderInstallsItsDevice) {
  StringMessageHandler messages;
  ScopedDefaultMessageHandler capture(&messages);
  const std::size_t before = cob_EnrolledLoaderCount();
  ASSERT_FALSE(sp_IsLibraryLoaded(TEST_PLUGIN_PATH, false, nullptr));

  auto entry = reinterpret_cast<PluginEntry>(
      sp_GetLibraryFunction(TEST_PLUGIN_PATH, "extdev_InitialiseDllInterface", false, nullptr));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry(nullptr), 0);
  EXPECT_EQ(cob_EnrolledLoaderCount(), before + 1);
  EXPECT_EQ(sp_GetLibraryFunction(TEST_PLUGIN_PATH, "plugin_hiddenHelper", false, nullptr), nullptr)
      << "only the entry is exported";

  {
    DeviceDatabaseImp db;
    ModelMapTable map;
    db.installDevices(&map);
    const int type = db.findDevice("plugintestdevice");
    ASSERT_GE(type, 0);
    EXPECT_STREQ(db.device(type)->description, "Device of the test plug-in");
    const IFparamInfo* gain = nullptr;
    EXPECT_TRUE(db.instanceParamByName("GAIN", type, &gain));
    EXPECT_EQ(gain->id, 20000);
    const int mapped = findModelMapEntry(map, "plugtest", 0, "");
    ASSERT_GE(mapped, 0);
    EXPECT_EQ(map.entries[mapped].internalName, "PluginTestDevice");
    EXPECT_EQ(map.entries[mapped].lineKind, lkDeviceY);
  }
  EXPECT_EQ(messages.text(), "");

  // Unloading runs the plug-in's static destructors: its loader leaves the list.
  EXPECT_EQ(sp_GetLibraryFunction(TEST_PLUGIN_PATH, nullptr, false, nullptr), nullptr);
  EXPECT_FALSE(sp_IsLibraryLoaded(TEST_PLUGIN_PATH, false, nullptr));
  EXPECT_EQ(cob_EnrolledLoaderCount(), before);
}

} // namespace

// Device libraries of the "devices" folder: plug-ins loaded and handed the host
// table, device files read through a stand-in Vesk, their installation,
// rollback and removal, and the start-up reports.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "kernel/CktErrorList.h"
#include "kernel/Discipline.h"
#include "kernel/device/InstallerResult.h"
#include "devicetypes/ModelMapLookup.h"
#include "devices/DeviceDatabase.h"
#include "devices/hostif/DeviceLookupServices.h"
#include "devices/hostif/ExtdevDllInterface.h"
#include "devices/hostif/HostInterfaceRegistry.h"
#include "devices/libraries/DeviceLibraryLoading.h"
#include "devices/libraries/DllDeviceLibrary.h"
#include "devices/libraries/VeskDeviceLibrary.h"
#include "devices/tests/TestDevices.h"
#include "platform/deviceloaders/DeviceLoader.h"
#include "platform/support/AutoFunc.h"
#include "platform/support/LibraryLoading.h"
#include "platform/support/MessageHandler.h"

namespace {

namespace fs = std::filesystem;

// A folder of its own per test, removed afterwards.
class TempFolder {
public:
  // mkdtemp replaces the six X characters in place and creates the folder, so it needs a writable
  // buffer and not a constant string.
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "devlibXXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  // remove_all deletes symbolic links without following them, so the plug-ins that tests link into
  // the folder survive.
  ~TempFolder() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }
  std::string file(const char* name) const { return (path_ / name).string(); }
  std::string write(const char* name, const std::string& text) const {
    // The stream is a temporary, closed at the end of the statement, so the file is complete on
    // disk before its path is returned.
    std::ofstream(path_ / name) << text;
    return file(name);
  }
  // The target need not exist, which lets a test set up a link that leads nowhere.
  void link(const char* name, const char* target) const { fs::create_symlink(target, path_ / name); }

private:
  fs::path path_;
};

template <class F>
F fakeVeskEntry(const char* name) {
  return reinterpret_cast<F>(sp_GetLibraryFunction(FAKE_VESK_PATH, name, false, nullptr));
}

int veskFileCount() { return fakeVeskEntry<int (*)()>("fakeVesk_loadedFileCount")(); }

// The program's table gathers services of every layer above this one; these
// tests hand the libraries a table with the two services the test plug-in calls.
const ExtdevDllInterface* testHostTable() {
  // Built once and kept for the whole process, so the address stays the same: libraries may hold
  // on to it, and a test can compare pointers.
  static const ExtdevDllInterface table = [] {
    // Value-initialised, so every service not set below is a null pointer. A test library that
    // calls another one needs it added here.
    ExtdevDllInterface t{};
    t.devif_Message = devif_Message;
    t.devif_FindDevice = devif_FindDevice;
    return t;
  }();
  return &table;
}

class DeviceLibraryTest : public ::testing::Test {
protected:
  // Must come before any library is loaded, because a plug-in receives the table while it loads
  // and calls the host right away.
  void SetUp() override { DEVsetHostInterface(testHostTable()); }
  // Runs before the members are destroyed, so libraries are released while the folder and the
  // message handler still exist. The process-wide database is cleared too, since the start-up
  // functions fill that one and not the fixture's.
  void TearDown() override {
    db.clear();
    DeviceDatabaseImp::instance()->clear();
  }

  DeviceDatabaseImp db;
  ModelMapTable map;
  TempFolder folder;
  StringMessageHandler messages;
  ScopedDefaultMessageHandler capture{&messages};
};

TEST_F(DeviceLibraryTest, PluginReceivesTheHostTableAndInstallsThroughItsLoader) {
  const std::size_t loadersBefore = cob_EnrolledLoaderCount();
  // A marker value, so the next check shows that success clears the text and does not merely leave
  // it alone.
  YString error = "not set";
  ASSERT_EQ(db.addDeviceDll(&map, TEST_PLUGIN_PATH, &error), INSTALL_OK);
  EXPECT_EQ(error, "");
  // Loading the plug-in enrols its loader but installs nothing yet.
  EXPECT_EQ(cob_EnrolledLoaderCount(), loadersBefore + 1);
  // The plug-in called the host by position through its copy of the table.
  EXPECT_EQ(messages.text(), "Test plug-in: host table received, PluginTestDevice is type -1\n");

  // The same path again, also through another spelling, loads nothing more.
  const std::string sameFile = (fs::path(TEST_PLUGIN_PATH).parent_path() / "." /
                                fs::path(TEST_PLUGIN_PATH).filename()).string();
  // The path now contains an extra "." folder, so paths cannot be compared as plain text. The call
  // still reports success, but no second library or loader appears.
  EXPECT_EQ(db.addDeviceDll(&map, sameFile.c_str(), &error), INSTALL_OK);
  EXPECT_EQ(db.libraryPaths().size(), 1u);
  EXPECT_EQ(cob_EnrolledLoaderCount(), loadersBefore + 1);

  // Only here does the loader run and the device enter the table, which is why the plug-in was
  // told type -1 while it was loading.
  db.installDevices(&map);
  const int type = db.findDevice("PluginTestDevice");
  ASSERT_GE(type, 0);
  EXPECT_NE(findModelMapEntry(map, "plugtest", 0, ""), -1);

  // Releasing the database's libraries unloads the plug-in and its loader.
  db.clear();
  EXPECT_FALSE(sp_IsLibraryLoaded(TEST_PLUGIN_PATH, false, nullptr));
  EXPECT_EQ(cob_EnrolledLoaderCount(), loadersBefore);
}

// Puts a plug-in and a device file into the process-wide database, so that one run of the exit
// functions has to release both kinds of library.
TEST_F(DeviceLibraryTest, ExitReleasesTheProcessWideLibrariesAndUnloadsThem) {
  const std::size_t loadersBefore = cob_EnrolledLoaderCount();
  const std::string file = folder.write("exit.qzdev", "device HostifAtExit e\n");
  DeviceDatabaseImp* global = DeviceDatabaseImp::instance();
  YString error;
  int id = 0;
  ASSERT_EQ(global->addDeviceDll(getModelMapTable(), TEST_PLUGIN_PATH, &error), INSTALL_OK);
  ASSERT_EQ(global->addDeviceFile(getModelMapTable(), file.c_str(), &id, &error, "", "", false), INSTALL_OK);
  ASSERT_EQ(veskFileCount(), 1);

  executeAutoFunction("Exit");

  EXPECT_FALSE(sp_IsLibraryLoaded(TEST_PLUGIN_PATH, false, nullptr));
  EXPECT_EQ(cob_EnrolledLoaderCount(), loadersBefore);
  EXPECT_EQ(veskFileCount(), 0);
  EXPECT_TRUE(global->libraryPaths().empty());
  EXPECT_EQ(global->findDevice("HostifAtExit"), -1);
}

TEST_F(DeviceLibraryTest, RemovingAPluginDropsTheDevicesItsLoadersInstalled) {
  YString error;
  ASSERT_EQ(db.addDeviceDll(&map, TEST_PLUGIN_PATH, &error), INSTALL_OK);
  // The device arrives through a loader and not through addDeviceDll, yet removal by library id
  // takes it away below. The database must therefore tie a loader's devices to the plug-in that
  // brought the loader.
  db.installDevices(&map);
  const int type = db.findDevice("PluginTestDevice");
  ASSERT_GE(type, 0);
  const int id = db.libraryId(TEST_PLUGIN_PATH);
  ASSERT_GT(id, 0);
  // A path that was never added has no id, and asking for it does not add it.
  EXPECT_EQ(db.libraryId(TEST_NOT_A_PLUGIN_PATH), -1);

  // The descriptor lives inside the plug-in, so its table entry and its type names have to be gone
  // when the library is closed. The index itself stays valid and gives a descriptor without a
  // name.
  EXPECT_EQ(db.removeLibrary(&map, id), 1);
  EXPECT_FALSE(sp_IsLibraryLoaded(TEST_PLUGIN_PATH, false, nullptr));
  EXPECT_EQ(db.findDevice("PluginTestDevice"), -1);
  EXPECT_EQ(db.device(type)->name, nullptr) << "no entry points into the unloaded plug-in";
  EXPECT_EQ(findModelMapEntry(map, "plugtest", 0, ""), -1);
  EXPECT_EQ(db.removeLibrary(&map, id), 1) << "an unknown id changes nothing";
}

TEST_F(DeviceLibraryTest, LibraryWithoutEntryIsABadInterfaceAndIsNotKeptOpen) {
  YString error;
  // The file opens as a shared library but has no plug-in entry. This is a different code from
  // INSTALL_CANNOT_OPEN-style failures, and the library is closed again.
  EXPECT_EQ(db.addDeviceDll(&map, TEST_NOT_A_PLUGIN_PATH, &error), INSTALL_BAD_INTERFACE);
  EXPECT_EQ(error, "Bad device interface");
  EXPECT_TRUE(db.libraryPaths().empty());
  EXPECT_FALSE(sp_IsLibraryLoaded(TEST_NOT_A_PLUGIN_PATH, false, nullptr));
}

// A library that another part of the program holds open (a co-simulator
// of the "devices" folder that is no device plug-in) stays open: its
// tables stay valid.
TEST_F(DeviceLibraryTest, LibraryWithoutEntryOpenForAnotherUseStaysOpen) {
  // Looking up a function opens the library, so it is already in use when the database tries it as
  // a plug-in.
  ASSERT_NE(sp_GetLibraryFunction(TEST_NOT_A_PLUGIN_PATH, "notAPlugin_answer", false, nullptr), nullptr);
  YString error;
  EXPECT_EQ(db.addDeviceDll(&map, TEST_NOT_A_PLUGIN_PATH, &error), INSTALL_BAD_INTERFACE);
  EXPECT_TRUE(sp_IsLibraryLoaded(TEST_NOT_A_PLUGIN_PATH, false, nullptr));
  sp_GetLibraryFunction(TEST_NOT_A_PLUGIN_PATH, nullptr, false, nullptr);
}

TEST_F(DeviceLibraryTest, PluginUnloadTwiceReportsNotLoaded) {
  DllDeviceLibrary library(TEST_PLUGIN_PATH);
  YVector<NewDeviceDefinition> definitions;
  int count = 0;
  ASSERT_EQ(library.load(definitions, count, "", "", false), INSTALL_OK);
  EXPECT_EQ(count, 0) << "a plug-in's devices arrive through its loaders";
  // A second load succeeds without being counted: after two loads a single unload closes the
  // library, and the next one reports that nothing is loaded.
  EXPECT_EQ(library.load(definitions, count, "", "", false), INSTALL_OK);
  DeviceLibraryGlobalInfo info;
  EXPECT_EQ(library.getGlobalInfo(info), INSTALL_UNSUPPORTED);
  EXPECT_EQ(library.unload(), INSTALL_OK);
  EXPECT_EQ(library.unload(), INSTALL_NOT_LOADED);
  EXPECT_STREQ(installerResultText(INSTALL_NOT_LOADED), "Unload failed: library not loaded");
  EXPECT_FALSE(sp_IsLibraryLoaded(TEST_PLUGIN_PATH, false, nullptr));
}

TEST_F(DeviceLibraryTest, StartUpReportsBadPluginsAndStillInstallsEveryLoader) {
  TestDevice builtIn("HostifBuiltIn");
  TestLoader loader(&builtIn, {{"hostifb", 'D'}});
  // Links stand in for copies, so the reported name is that of the link in the folder and not of
  // the file behind it.
  folder.link("NotAPlugin.so", TEST_NOT_A_PLUGIN_PATH);
  folder.link("TestPlugin.so", TEST_PLUGIN_PATH);

  // Loads the plug-ins of the folder and then runs the enrolled loaders into the process-wide
  // database, which is why the built-in device turns up there too.
  loadDevicePlugins(folder.path().c_str());

  EXPECT_EQ(messages.text(), "*** ERROR *** Loading NotAPlugin.so: Bad device interface\n"
                             "Test plug-in: host table received, PluginTestDevice is type -1\n");
  DeviceDatabaseImp* global = DeviceDatabaseImp::instance();
  EXPECT_GE(global->findDevice("HostifBuiltIn"), 0);
  EXPECT_GE(global->findDevice("PluginTestDevice"), 0);
  // Only the working plug-in is kept; the one that was reported leaves no entry.
  EXPECT_EQ(global->libraryPaths().size(), 1u);
}

// A library that cannot be opened (not a shared library, or a link to a file
// that is gone) is named with the reason; the others still load.
TEST_F(DeviceLibraryTest, StartUpNamesPluginsThatCannotBeOpenedAndLoadsTheRest) {
  // Has the right extension but holds plain text, so the attempt to open it fails.
  const std::string broken = folder.write("Broken.so", "not a shared library\n");
  folder.link("Gone.so", folder.file("absent.so").c_str());
  folder.link("TestPlugin.so", TEST_PLUGIN_PATH);

  loadDevicePlugins(folder.path().c_str());

  const std::string text = messages.text();
  const std::string brokenLine = "*** ERROR *** Loading Broken.so: Cannot open library: " + broken + ": ";
  // rfind with position 0 tests whether the text starts with this line. Only the beginning is
  // compared, because the reason after it comes from the system and its wording can vary.
  EXPECT_EQ(text.rfind(brokenLine, 0), 0u) << text;
  // For a link without a target the whole line is fixed, so it can be compared to its end.
  EXPECT_NE(text.find("*** ERROR *** Loading Gone.so: Cannot open library: " + folder.file("Gone.so") +
                      ": no such file\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Test plug-in: host table received"), std::string::npos) << text;
  EXPECT_GE(DeviceDatabaseImp::instance()->findDevice("PluginTestDevice"), 0);
  EXPECT_EQ(DeviceDatabaseImp::instance()->libraryPaths().size(), 1u);
  EXPECT_FALSE(sp_IsLibraryLoaded(broken.c_str(), false, nullptr));
}

TEST_F(DeviceLibraryTest, MissingOrEmptyFolderLoadsNothingButInstallsBuiltInDevices) {
  TestDevice builtIn("HostifBuiltIn");
  TestLoader loader(&builtIn, {{"hostifb", 'D'}});
  // A folder that does not exist is no error, and the loaders still run. The call after it gets a
  // folder that exists but holds no device files.
  loadDevicePlugins((folder.path() / "absent").c_str());
  loadDeviceFiles(folder.path().c_str());
  EXPECT_EQ(messages.text(), "");
  EXPECT_GE(DeviceDatabaseImp::instance()->findDevice("HostifBuiltIn"), 0);
  EXPECT_TRUE(DeviceDatabaseImp::instance()->libraryPaths().empty());
}

TEST_F(DeviceLibraryTest, DeviceFileInstallsItsDevicesUnderItsIdWithSuffixAndDisciplines) {
  // Each device line gives a device name and its model type name; the last line declares a
  // discipline.
  const std::string file = folder.write("two.qzdev", "device HostifFileA fa\n"
                                                     "device HostifFileB fb\n"
                                                     "discipline hostif_electrical\n");
  int id = 0;
  YString error = "not set";
  ASSERT_EQ(db.addDeviceFile(&map, file.c_str(), &id, &error, "_x", "", false), INSTALL_OK);
  EXPECT_EQ(error, "");
  EXPECT_GT(id, 0);
  EXPECT_EQ(fakeVeskEntry<const ExtdevDllInterface* (*)()>("fakeVesk_hostTable")(), testHostTable());
  EXPECT_STREQ(fakeVeskEntry<const char* (*)()>("fakeVesk_lastSuffix")(), "_x");
  const int a = db.findDevice("HostifFileA");
  ASSERT_GE(a, 0);
  EXPECT_GE(db.findDevice("HostifFileB"), 0);
  // The suffix goes onto the model type name only: "fa" becomes "fa_x" and "fa" alone is unknown,
  // while the device is still found as HostifFileA.
  EXPECT_NE(findModelMapEntry(map, "fa_x", 0, ""), -1);
  EXPECT_EQ(findModelMapEntry(map, "fa", 0, ""), -1);

  Discipline discipline;
  // Found without a circuit, so installing the file made the discipline known outside any circuit.
  EXPECT_EQ(CKTfindDiscipline(nullptr, "hostif_electrical", &discipline), 0);
  EXPECT_EQ(discipline.potentialNature, "Voltage");

  // The same file again: nothing happens, and the id is a new one.
  int again = 0;
  // Every attempt uses up an id, even when the file is already loaded, so ids only grow and may
  // have gaps. The devices stay under the first id, which is the one removed below.
  EXPECT_EQ(db.addDeviceFile(&map, file.c_str(), &again, &error, "_x", "", false), INSTALL_OK);
  EXPECT_GT(again, id);
  EXPECT_EQ(veskFileCount(), 1);

  // Removal frees the entries in place and unloads the file.
  EXPECT_EQ(db.removeLibrary(&map, id), 1);
  EXPECT_EQ(db.findDevice("HostifFileA"), -1);
  EXPECT_EQ(db.device(a)->name, nullptr);
  EXPECT_EQ(findModelMapEntry(map, "fa_x", 0, ""), -1);
  EXPECT_TRUE(db.libraryPaths().empty());
  EXPECT_EQ(veskFileCount(), 0);
}

TEST_F(DeviceLibraryTest, NameClashRollsBackTheFileAndFreesItsEarlierDevices) {
  const std::string first = folder.write("first.qzdev", "device HostifShared s1\n");
  // HostifOwn comes first and is installed before HostifShared clashes, so there is something to
  // roll back.
  const std::string second = folder.write("second.qzdev", "device HostifOwn s2\ndevice HostifShared s3\n");
  int firstId = 0, secondId = 0;
  YString error;
  ASSERT_EQ(db.addDeviceFile(&map, first.c_str(), &firstId, &error, "", "", false), INSTALL_OK);
  // One device so far, so this is also the index that HostifOwn gets for a moment.
  const int countBefore = db.deviceCount();

  EXPECT_EQ(db.addDeviceFile(&map, second.c_str(), &secondId, &error, "", "", false), INSTALL_NAME_USED);
  EXPECT_EQ(error, "At least one device name in the library is already used");
  // The failed file has used up an id as well.
  EXPECT_EQ(secondId, firstId + 1);
  EXPECT_EQ(db.findDevice("HostifOwn"), -1);
  EXPECT_EQ(findModelMapEntry(map, "s2", 0, ""), -1);
  // The table does not shrink on rollback. Entry 1 stays behind without a name, and a later
  // install can fill it.
  EXPECT_EQ(db.deviceCount(), countBefore + 1) << "the rolled-back device leaves a free entry";
  EXPECT_EQ(db.device(countBefore)->name, nullptr);
  // The device of the first file keeps the name; the rollback touches only what the second file
  // brought.
  EXPECT_GE(db.findDevice("HostifShared"), 0);
  EXPECT_EQ(db.libraryPaths().size(), 1u);
  EXPECT_EQ(veskFileCount(), 1) << "the failed file was unloaded";
}

TEST_F(DeviceLibraryTest, StartUpReportsFileFailuresButNotEmptyFiles) {
  // Files load from the last found to the first: "b" keeps the shared name.
  folder.write("a.qzdev", "device HostifDup d1\n");
  // With loading from last to first, "c" has no devices and is passed over silently, "b" installs
  // HostifDup, and "a" is then refused and is the only file in the messages.
  folder.write("b.qzdev", "device HostifDup d2\n");
  folder.write("c.qzdev", "nothing here\n");
  loadDeviceFiles(folder.path().c_str());
  EXPECT_EQ(messages.text(), "Loading a.qzdev: At least one device name in the library is already used");
  DeviceDatabaseImp* global = DeviceDatabaseImp::instance();
  ASSERT_EQ(global->libraryPaths().size(), 1u);
  EXPECT_EQ(fs::path(global->libraryPaths()[0].str()).filename(), "b.qzdev");
  EXPECT_NE(findModelMapEntry(*getModelMapTable(), "d2", 0, ""), -1);
  // The refused file leaves no type name behind, although "d1" itself did not clash with anything.
  EXPECT_EQ(findModelMapEntry(*getModelMapTable(), "d1", 0, ""), -1);
}

TEST_F(DeviceLibraryTest, FileWithoutDevicesGivesNoDevicesAndIsNotKept) {
  const std::string file = folder.write("empty.qzdev", "");
  int id = 0;
  YString error;
  // A direct call reports the lack of devices as a code and a text; the start-up function is the
  // one that stays silent about it.
  EXPECT_EQ(db.addDeviceFile(&map, file.c_str(), &id, &error, "", "", false), INSTALL_NO_DEVICES);
  EXPECT_EQ(error, installerResultText(INSTALL_NO_DEVICES));
  EXPECT_TRUE(db.libraryPaths().empty());
  EXPECT_EQ(veskFileCount(), 0);
}

TEST_F(DeviceLibraryTest, CountBeyondTheHandedOverDefinitionsInstallsOnlyThose) {
  const std::string file = folder.write("over.qzdev", "device HostifOver o\noverclaim 3\n");
  int id = 0;
  YString error;
  EXPECT_EQ(db.addDeviceFile(&map, file.c_str(), &id, &error, "", "", false), INSTALL_OK);
  EXPECT_EQ(db.libraryId(file.c_str()), id);
  EXPECT_GE(db.findDevice("HostifOver"), 0);
  EXPECT_EQ(db.deviceCount(), 1);
}

TEST_F(DeviceLibraryTest, WithoutVeskEveryOperationIsABadInterface) {
  // The folder holds no file of this name, so the binding has no functions to offer. It is
  // declared before the library that uses it and therefore outlives it.
  VeskBinding missing((folder.path() / "Vesk").c_str());
  const std::string file = folder.write("x.qzdev", "device HostifNever n\n");
  VeskDeviceLibrary library(file.c_str(), missing);
  YVector<NewDeviceDefinition> definitions;
  int count = 0;
  // Only loading gives the bad-interface code. Since nothing was loaded, unload and getGlobalInfo
  // answer with INSTALL_NOT_LOADED instead.
  EXPECT_EQ(library.load(definitions, count, "", "", false), INSTALL_BAD_INTERFACE);
  EXPECT_FALSE(library.isLoaded());
  EXPECT_EQ(library.unload(), INSTALL_NOT_LOADED);
  DeviceLibraryGlobalInfo info;
  EXPECT_EQ(library.getGlobalInfo(info), INSTALL_NOT_LOADED);
  EXPECT_STREQ(installerResultText(INSTALL_BAD_INTERFACE), "Bad device interface");
}

// The id is given on construction, before any load, and both kinds of library draw from one
// sequence. No file is opened, so the third path need not exist.
TEST_F(DeviceLibraryTest, LibraryIdentifiersGrowWithEveryObject) {
  DllDeviceLibrary first(TEST_NOT_A_PLUGIN_PATH);
  DllDeviceLibrary second(TEST_NOT_A_PLUGIN_PATH);
  VeskDeviceLibrary third(folder.file("none.qzdev").c_str());
  EXPECT_EQ(second.id(), first.id() + 1);
  EXPECT_EQ(third.id(), second.id() + 1);
  // The name is the file name without its folder and extension.
  EXPECT_EQ(third.name(), "none");
  EXPECT_EQ(first.name(), "NotAPlugin");
}

} // namespace

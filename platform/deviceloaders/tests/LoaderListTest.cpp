// Loaders enrol on construction, leave on destruction, and installation calls
// each enrolled loader once in enrolment order, also with loaders coming and
// going on other threads.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/deviceloaders/DeviceInstaller.h"
#include "platform/deviceloaders/DeviceLoader.h"

namespace {

class RecordingInstaller : public DeviceInstaller {
public:
  int installDevice(SPICEdev*, ModelTypeEntry*) override { return 0; }
  std::string calls;
};

class NamedLoader : public DeviceLoader {
public:
  explicit NamedLoader(char tag) : tag_(tag) {}
  void install(DeviceInstaller& installer) override {
    // The cast holds because every installer these tests create is a RecordingInstaller.
    auto& recorder = static_cast<RecordingInstaller&>(installer);
    recorder.calls += tag_;
    recorder.installDevice(nullptr, nullptr);
  }

private:
  char tag_;
};

TEST(LoaderList, EnrolOnConstructionLeaveOnDestruction) {
  // The list is shared by the whole process, so the checks count from its size at the start
  // instead of from zero.
  const std::size_t before = cob_EnrolledLoaderCount();
  auto a = std::make_unique<NamedLoader>('a');
  {
    NamedLoader b('b');
    EXPECT_EQ(cob_EnrolledLoaderCount(), before + 2);
    EXPECT_TRUE(cob_IsLoaderEnrolled(&b));
  }
  EXPECT_EQ(cob_EnrolledLoaderCount(), before + 1);
  EXPECT_NE(std::string(a->file()).find("LoaderListTest.cpp"), std::string::npos);
  EXPECT_GT(a->line(), 0);
  // The address is taken before the reset and afterwards only looked up in the list, never
  // dereferenced.
  const DeviceLoader* gone = a.get();
  a.reset();
  EXPECT_FALSE(cob_IsLoaderEnrolled(gone));
  EXPECT_EQ(cob_EnrolledLoaderCount(), before);
}

TEST(LoaderList, InstallCallsEachLoaderOnceInEnrolmentOrder) {
  NamedLoader x('x'), y('y');
  auto z = std::make_unique<NamedLoader>('z');
  NamedLoader w('w');
  // Removing z from the middle must leave the others in their order, so x, y, z, w becomes "xyw".
  z.reset();
  RecordingInstaller installer;
  EXPECT_EQ(installer.installDevices(), static_cast<int>(cob_EnrolledLoaderCount()));
  EXPECT_EQ(installer.calls, "xyw");
  RecordingInstaller again;
  again.installDevices();
  EXPECT_EQ(again.calls, "xyw") << "every installation calls every loader";
}

TEST(LoaderList, ConcurrentEnrolmentKeepsTheListWhole) {
  const std::size_t before = cob_EnrolledLoaderCount();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < 200; ++i) {
        // Each round enrols two loaders and removes both at its end, so four threads of 200 rounds
        // make 1600 enrolments and as many removals, interleaved.
        NamedLoader first('p');
        auto second = std::make_unique<NamedLoader>('q');
        EXPECT_TRUE(cob_IsLoaderEnrolled(&first));
      }
    });
  }
  for (std::thread& t : threads)
    t.join();
  EXPECT_EQ(cob_EnrolledLoaderCount(), before);
}

TEST(LoaderList, ConcurrentInstallationsEachSeeEveryLoader) {
  // These loaders are built before the threads start and destroyed after the joins, so no walk
  // meets a loader that is being destroyed.
  NamedLoader a('a'), b('b'), c('c');
  // Sized up front so that each thread writes its own element: no lock is needed and nothing
  // reallocates.
  std::vector<std::string> seen(4);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&seen, t] {
      for (int i = 0; i < 100; ++i) {
        RecordingInstaller installer;
        installer.installDevices();
        // Each round overwrites the last, so the final check sees only the hundredth installation
        // of each thread.
        seen[t] = installer.calls;
      }
    });
  }
  for (std::thread& t : threads)
    t.join();
  for (const std::string& calls : seen)
    EXPECT_EQ(calls, "abc");
}

} // namespace

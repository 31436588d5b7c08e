// Linked into every test program: a test that leaves the process's
// environment changed fails, naming the variables, since the tests that run
// after it in the same process (and the programs they start) would inherit
// its temporary folder or configuration location.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<std::string> environmentNow() {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry; ++entry)
    entries.emplace_back(*entry);
  std::sort(entries.begin(), entries.end());
  return entries;
}

class EnvironmentUnchanged : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { before_ = environmentNow(); }

  void OnTestEnd(const ::testing::TestInfo& test) override {
    const std::vector<std::string> after = environmentNow();
    std::vector<std::string> changed;
    std::set_symmetric_difference(before_.begin(), before_.end(), after.begin(), after.end(),
                                  std::back_inserter(changed));
    for (const std::string& entry : changed)
      ADD_FAILURE() << test.test_suite_name() << "." << test.name() << " left the environment changed: "
                    << (std::binary_search(after.begin(), after.end(), entry) ? "now " : "was ") << entry;
  }

  std::vector<std::string> before_;
};

const bool registered = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new EnvironmentUnchanged);
  return true;
}();

} // namespace

// The option exchange served to a front end: its settings take effect in
// the program (a model only a configured library holds is found), refusals
// name the option, and the answer lists every option with its value.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "program/ExchangeOptions.h"
#include "program/LookupRequests.h"
#include "platform/support/tests/ScopedEnv.h"
#include "program/tests/FakeFrontEnd.h"
#include "program/tests/FrontEndRequests.h"

namespace exchange_options_test {

using fake_front_end::blockOf;

// Looks an option up without regard to case, or gives null. The pointer leads into the answer, so
// it is valid only while that answer lives; a temporary answer lasts to the end of the full
// expression.
const UserOptionEntry* find(const RequestOptions& answer, const char* name) {
  for (const UserOptionEntry& entry : answer.options)
    if (entry.name.equalsNoCase(name))
      return &entry;
  return nullptr;
}

// Reading an answer makes no settings in this process: the answer's
// settings list is empty, and its options are read as sent.
RequestOptions answerTo(fake_front_end::FakeFrontEnd& frontEnd, const RequestOptions& request) {
  std::vector<unsigned char> answer;
  EXPECT_TRUE(frontEnd.request(kExchangeOptionsRequestId, blockOf(request), answer));
  RequestOptions got;
  BlockReader reader(answer.data(), answer.size());
  int32_t settings = -1;
  // The answer starts with a count of settings, which must be 0, then come the options and the
  // refusals, each led by its own count. The reads below must keep this order.
  EXPECT_TRUE(reader.readInt32(settings));
  EXPECT_EQ(settings, 0);
  int32_t count = 0;
  EXPECT_TRUE(reader.readInt32(count));
  for (int32_t i = 0; i < count; ++i) {
    UserOptionEntry entry;
    int32_t type = 0;
    // && runs the reads from left to right and stops at the first failure, so the fields are taken
    // in the order they were sent.
    EXPECT_TRUE(reader.readString(entry.name) && reader.readInt32(type) && reader.readString(entry.defaultValue) &&
                reader.readString(entry.value));
    entry.type = static_cast<UserOptionType>(type);
    got.options.push_back(entry);
  }
  // The same variable now takes the number of refusals. A failed read would leave the option count
  // in it.
  EXPECT_TRUE(reader.readInt32(count));
  for (int32_t i = 0; i < count; ++i) {
    YString message;
    EXPECT_TRUE(reader.readString(message));
    got.refused.push_back(message);
  }
  // Bytes left over would mean that the program writes more than this reader knows of.
  EXPECT_EQ(reader.remaining(), 0u);
  return got;
}

TEST(ExchangeOptions, AFrontEndSetsAndReadsTheUserOptions) {
  const std::filesystem::path folder =
      std::filesystem::path(::testing::TempDir()) / ("options-" + fake_front_end::uniqueIdent());
  std::filesystem::create_directories(folder);
  const std::string library = (folder / "parts.lib").string();
  std::ofstream(library) << "* parts\n.subckt amp in out vcc\nR1 in out 1k\n.ends\n";

  // No options file: every option starts at its default.
  const ScopedEnv configHome("XDG_CONFIG_HOME", (folder / "config").c_str());
  fake_front_end::FakeFrontEnd frontEnd({"/gui", "2"});
  ASSERT_EQ(frontEnd.command("_OptionsInitialised"), 1);
  FindModelFunc lookup;
  lookup.modelName = YString("amp"), lookup.modelType = YString("X");
  // Shows that the lookup fails beforehand, so the later success can only come from the library
  // setting.
  EXPECT_FALSE(fake_front_end::answerTo(frontEnd, kModelLookupRequestId, lookup).found) << "no library is configured yet";

  RequestOptions request;
  // Two settings are good and three are refused. ProbeUpdatePeriod comes after the bad ones, so
  // its new value shows that a refusal does not stop the rest.
  request.settings = {{YString("ModelLibraries"), YString(library)},
                      {YString("ProbeStartDelay"), YString("soon")},
                      {YString("NoSuchOption"), YString("1")},
                      {YString("MaxVectorBufferSize"), YString("-1")},
                      {YString("ProbeUpdatePeriod"), YString("0.25")}};
  const RequestOptions answer = answerTo(frontEnd, request);
  // Refusals come back in the order of the settings that caused them, so the indexes below follow
  // the request.
  ASSERT_EQ(answer.refused.size(), 3u);
  EXPECT_NE(answer.refused[0].str().find("'soon' for option 'ProbeStartDelay'"), std::string::npos)
      << answer.refused[0].c_str();
  EXPECT_NE(answer.refused[1].str().find("Unknown option 'NoSuchOption'"), std::string::npos)
      << answer.refused[1].c_str();
  EXPECT_EQ(answer.refused[2].str(), "Bad value '-1' for option 'MaxVectorBufferSize': a number not below 0 expected");
  struct Expected {
    const char* name;
    UserOptionType type;
    const char* defaultValue;
    const char* value;
  };
  // Accepted settings change the value but not the default, as with 0.25 against 0.5. Refused ones
  // keep their old value: ProbeStartDelay stays 1 and MaxVectorBufferSize 32768.
  for (const Expected& e : {Expected{"ModelLibraries", UserOptionType::String, "", library.c_str()},
                            Expected{"ProbeStartDelay", UserOptionType::Int, "1", "1"},
                            Expected{"ProbeUpdatePeriod", UserOptionType::Real, "0.5", "0.25"},
                            Expected{"MaxVectorBufferSize", UserOptionType::Int, "32768", "32768"},
                            Expected{"StatusUpdatePeriod", UserOptionType::Real, "0.2", "0.2"},
                            Expected{"SimDataGroupDelete", UserOptionType::String, "OnDelete", "OnDelete"},
                            Expected{"DisplaySimProgressMessage", UserOptionType::Bool, "false", "false"}}) {
    SCOPED_TRACE(e.name);
    const UserOptionEntry* entry = find(answer, e.name);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->type, e.type);
    EXPECT_EQ(entry->defaultValue.str(), e.defaultValue);
    EXPECT_EQ(entry->value.str(), e.value);
  }
  // Strictly ascending without regard to case, so a name listed twice would fail as well.
  for (std::size_t i = 1; i < answer.options.size(); ++i)
    EXPECT_LT(strcasecmp(answer.options[i - 1].name.c_str(), answer.options[i].name.c_str()), 0);

  // The setting holds in the program: the configured library is searched.
  const FindModelFunc found = fake_front_end::answerTo(frontEnd, kModelLookupRequestId, lookup);
  EXPECT_TRUE(found.found);
  // The three pins are in, out and vcc from the .subckt line of the library written above.
  EXPECT_EQ(found.pinCount, 3);

  // An empty value returns the option to its default; a request without
  // settings only lists.
  RequestOptions reset;
  reset.settings = {{YString("ModelLibraries"), YString()}};
  EXPECT_EQ(find(answerTo(frontEnd, reset), "ModelLibraries")->value.str(), "");
  // This request carries no settings, so it also shows that the earlier 0.25 outlasts the request
  // that made it and the reset of another option.
  EXPECT_EQ(find(answerTo(frontEnd, RequestOptions()), "ProbeUpdatePeriod")->value.str(), "0.25");
  // With the library list empty again, the model that was found a moment ago is gone.
  EXPECT_FALSE(fake_front_end::answerTo(frontEnd, kModelLookupRequestId, lookup).found);

  // A cut block is not read, and makes no setting.
  RequestOptions cut;
  cut.settings = {{YString("ProbeUpdatePeriod"), YString("2")}};
  std::vector<unsigned char> block = blockOf(cut);
  // One missing byte is enough to make the whole block unreadable.
  block.resize(block.size() - 1);
  std::vector<unsigned char> empty;
  // The request is still answered, with an empty payload, so the front end is not left waiting.
  ASSERT_TRUE(frontEnd.request(kExchangeOptionsRequestId, block, empty));
  EXPECT_TRUE(empty.empty());
  // A value of 2 here would mean that settings were taken from the cut block.
  EXPECT_EQ(find(answerTo(frontEnd, RequestOptions()), "ProbeUpdatePeriod")->value.str(), "0.25");

  EXPECT_EQ(frontEnd.command("_EnterIdle"), 1);
  // Closing the channel ends the program, which must exit with code 0.
  EXPECT_EQ(frontEnd.closeAndWait(), 0);
  std::filesystem::remove_all(folder);
}

} // namespace exchange_options_test

// The model lookup, function list, variable and command list requests: exact
// blocks that read back whole (lists reversed), cut blocks that never read,
// served lists that keep only their last request's entries, the model lookup
// in a library, and each request served to a front end,
// bad blocks answered empty.
#include <gtest/gtest.h>

#include <strings.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <functional>
#include <map>

#include "modellib/ModelDefinitionLookup.h"
#include "platform/modelindex/ModelLibrary.h"
#include "program/FrontEndVars.h"
#include "program/LookupRequests.h"
#include "program/tests/FakeFrontEnd.h"
#include "program/tests/FrontEndRequests.h"

namespace lookup_requests_test {

using fake_front_end::answerTo;
using fake_front_end::blockOf;

GetVars varsOf(const std::vector<std::pair<const char*, double>>& pairs) {
  GetVars vars;
  for (const auto& [name, value] : pairs)
    vars.vars.add(FrontEndVar{YString(name), value});
  return vars;
}

template <class T>
std::unique_ptr<CopyDataObject> made(T object) {
  return std::make_unique<T>(std::move(object));
}

FunctionsArray twoFunctions() {
  FunctionsArray functions;
  functions.functions.add(FunctionInfo{YString("first"), 1, 2, {1, 0}});
  functions.functions.add(FunctionInfo{YString("second"), 0, 0, {}});
  return functions;
}

CommandsArray twoCommands() {
  CommandsArray commands;
  commands.commands.add(CommandListEntry{YString("Run"), YString(), false, true, false});
  commands.commands.add(CommandListEntry{YString("Abort"), YString("x"), true, false, true});
  return commands;
}

TEST(LookupRequests, BlocksAreExactReadBackWholeAndNeverReadCut) {
  FindModelFunc model;
  model.modelName = YString("Q2N2222"), model.modelType = YString("NPN"), model.simulatorType = YString("spice");
  model.pinCount = 3, model.location.path = YString("/lib/bjt.lib");
  model.location.startOffset = 120, model.location.endOffset = 400, model.location.lineNumber = 9, model.found = true;
  const FunctionsArray functions = twoFunctions();
  const CommandsArray commands = twoCommands();
  struct Case {
    const char* what;
    std::function<std::unique_ptr<CopyDataObject>()> make;
    std::function<std::unique_ptr<CopyDataObject>()> fresh;
    int bytes; // -1: not checked against a fixed size
  };
  const Case cases[] = {
      {"empty model lookup", [] { return made(FindModelFunc()); }, [] { return made(FindModelFunc()); }, 33},
      {"model lookup", [&] { return made(model); }, [] { return made(FindModelFunc()); }, 33 + 7 + 3 + 5 + 12},
      {"function list", [&] { return made(functions); }, [] { return made(FunctionsArray()); }, -1},
      {"variables", [] { return made(varsOf({{"a", 1.0}, {"bb", -2.5}})); }, [] { return made(GetVars()); },
       4 + 13 + 14},
      {"command list", [&] { return made(commands); }, [] { return made(CommandsArray()); }, 4 + 14 + 17},
      {"empty list", [] { return made(CommandsArray()); }, [] { return made(CommandsArray()); }, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto object = c.make();
    const std::vector<unsigned char> block = blockOf(*object);
    EXPECT_EQ(static_cast<int>(block.size()), object->getBlockBytes());
    if (c.bytes >= 0) {
      EXPECT_EQ(static_cast<int>(block.size()), c.bytes);
    }
    // Read back and written again, twice, the block comes back as it was:
    // each read of a list reverses it.
    auto copy = c.fresh();
    BlockReader reader(block.data(), block.size());
    ASSERT_TRUE(copy->readBlock(reader, nullptr));
    EXPECT_EQ(reader.remaining(), 0u);
    const std::vector<unsigned char> once = blockOf(*copy);
    auto again = c.fresh();
    BlockReader secondReader(once.data(), once.size());
    ASSERT_TRUE(again->readBlock(secondReader, nullptr));
    EXPECT_EQ(blockOf(*again), block);
    for (std::size_t cut = 0; cut < block.size(); ++cut) {
      auto target = c.fresh();
      BlockReader cutReader(block.data(), cut);
      EXPECT_FALSE(target->readBlock(cutReader, nullptr)) << cut;
    }
  }
  // Lists read from a block stand in reverse order.
  GetVars read;
  const std::vector<unsigned char> abc = blockOf(varsOf({{"a", 1}, {"b", 2}, {"c", 3}}));
  BlockReader reader(abc.data(), abc.size());
  ASSERT_TRUE(read.readBlock(reader, nullptr));
  std::string order;
  for (const FrontEndVar& pair : read.vars)
    order += pair.name.c_str();
  EXPECT_EQ(order, "cba");
}

// The served list objects are read into by every request: a read replaces
// what the instance held, so requests that do not read, however many, leave
// no more behind than one does, and a whole block then reads as into a fresh
// object.
TEST(LookupRequests, AServedListHoldsOnlyWhatItsLastRequestRead) {
  const FunctionsArray functions = twoFunctions();
  const CommandsArray commands = twoCommands();
  const GetVars vars = varsOf({{"a", 1.0}, {"bb", -2.5}});
  struct Case {
    CopyDataMessageId id;
    const CopyDataObject* request; // of two entries
    std::function<std::unique_ptr<CopyDataObject>()> fresh;
  };
  const Case cases[] = {
      {kFunctionListRequestId, &functions, [] { return made(FunctionsArray()); }},
      {kCommandListRequestId, &commands, [] { return made(CommandsArray()); }},
      {kFrontEndVarsRequestId, &vars, [] { return made(GetVars()); }},
  };
  SimFeDataTransceiver channel(YString("lists-own"), YString("lists-peer"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    CopyDataObject* served = cdResultsEntry(c.id);
    ASSERT_NE(served, nullptr);
    const std::vector<unsigned char> block = blockOf(*c.request);
    // Cut in its last entry: the first entry reads, the request does not.
    const std::vector<unsigned char> cut =
        UserDataMessage::make(static_cast<int16_t>(c.id), block.data(), block.size() - 1);
    channel.receiveMessage(cut.data(), cut.size());
    const int afterOne = served->getBlockBytes();
    for (int i = 0; i < 20; ++i)
      channel.receiveMessage(cut.data(), cut.size());
    EXPECT_EQ(served->getBlockBytes(), afterOne);

    auto fresh = c.fresh();
    BlockReader freshReader(block.data(), block.size());
    ASSERT_TRUE(fresh->readBlock(freshReader, nullptr));
    BlockReader servedReader(block.data(), block.size());
    ASSERT_TRUE(served->readBlock(servedReader, nullptr));
    EXPECT_EQ(blockOf(*served), blockOf(*fresh));
  }
}

TEST(LookupRequests, TheModelLookupFindsADefinitionOrKeepsTheLocationItGot) {
  const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / ("lookup-" + fake_front_end::uniqueIdent());
  std::filesystem::create_directories(folder);
  const std::string file = (folder / "parts.lib").string();
  const std::string text = "* parts\n\n.subckt amp in out vcc\nR1 in out 1k\n.ends\n";
  std::ofstream(file) << text;
  YList<YString> files;
  files.add(YString(file));
  ModelLibrary({}, false, nullptr).addModelFiles(files);

  FindModelFunc lookup;
  lookup.modelName = YString("AMP"), lookup.modelType = YString("X");
  ASSERT_TRUE(lookup.execute());
  EXPECT_TRUE(lookup.found);
  EXPECT_EQ(lookup.pinCount, 3);
  EXPECT_TRUE(sameFile(lookup.location.path, YString(file))) << lookup.location.path.c_str();
  const std::string found = text.substr(lookup.location.startOffset,
                                       lookup.location.endOffset - lookup.location.startOffset);
  EXPECT_NE(found.find(".subckt amp"), std::string::npos) << found;

  struct Miss {
    const char* name;
    const char* type;
  };
  for (const Miss& m : {Miss{"nothere", "X"}, Miss{"amp", ""}, Miss{"amp", "NOTATYPE"}}) {
    SCOPED_TRACE(std::string(m.name) + "/" + m.type);
    FindModelFunc miss;
    miss.modelName = YString(m.name), miss.modelType = YString(m.type);
    miss.pinCount = 5, miss.location.path = YString("carried.lib"), miss.location.lineNumber = 7;
    ASSERT_TRUE(miss.execute());
    EXPECT_FALSE(miss.found);
    EXPECT_EQ(miss.pinCount, -1);
    EXPECT_STREQ(miss.location.path.c_str(), "carried.lib");
    EXPECT_EQ(miss.location.lineNumber, 7);
  }
  ModelLibrary({}, false, nullptr).removeModelFiles(files);
  std::filesystem::remove_all(folder);
  // Without a front end the variables request holds no answer.
  GetVars vars;
  EXPECT_FALSE(vars.execute());
}

TEST(LookupRequests, AFrontEndIsServedEachRequest) {
  fake_front_end::FakeFrontEnd frontEnd({"/gui", "2"});
  ASSERT_EQ(frontEnd.command("_OptionsInitialised"), 1);

  // The command list, in the reverse of the registry's name order, once per
  // answer; entries the request carried are not part of it.
  CommandsArray carried;
  carried.commands.add(CommandListEntry{YString("Carried"), YString(), false, false, false});
  for (int round = 0; round < 2; ++round) {
    const CommandsArray got = answerTo(frontEnd, kCommandListRequestId, carried);
    // Read back, the list stands in the registry's order again.
    std::vector<std::string> names;
    for (const CommandListEntry& entry : got.commands) {
      names.emplace_back(entry.name.c_str());
      if (names.back() == "Run") {
        EXPECT_TRUE(!entry.flagBit0 && entry.flagBit2 && !entry.flagBit1);
      }
      if (names.back() == "_EnterIdle") {
        EXPECT_TRUE(!entry.flagBit0 && !entry.flagBit2 && !entry.flagBit1);
      }
      if (names.back() == "Abort") {
        EXPECT_TRUE(entry.flagBit0 && !entry.flagBit2);
      }
      EXPECT_FALSE(entry.flagBit1) << names.back() << ": no command of the simulator carries bit 1";
    }
    EXPECT_NE(std::find(names.begin(), names.end(), "Run"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "Abort"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), "Carried"), names.end());
    for (const char* name : {"LoadModelIndex", "ListModels", "MakeCatalog", "MergeLibs", "RenameLibs"})
      EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name << ": every command is listed";
    for (std::size_t i = 1; i < names.size(); ++i)
      EXPECT_LT(strcasecmp(names[i - 1].c_str(), names[i].c_str()), 0) << names[i];
  }

  // The function list, each function once however often it is asked.
  for (int round = 0; round < 2; ++round) {
    const FunctionsArray got = answerTo(frontEnd, kFunctionListRequestId, FunctionsArray());
    int seen = 0;
    for (const FunctionInfo& f : got.functions)
      if (strcasecmp(f.name.c_str(), "AddModelFiles") == 0) {
        ++seen;
        EXPECT_EQ(f.minArgs, 1);
        EXPECT_EQ(f.maxArgs, 1);
        EXPECT_EQ(f.argTypes, std::vector<int32_t>{1});
      }
    EXPECT_EQ(seen, 1);
  }

  // A model the library does not hold.
  FindModelFunc lookup;
  lookup.modelName = YString("nothere"), lookup.modelType = YString("D");
  lookup.location.path = YString("where.lib"), lookup.location.lineNumber = 4;
  const FindModelFunc missed = answerTo(frontEnd, kModelLookupRequestId, lookup);
  EXPECT_FALSE(missed.found);
  EXPECT_EQ(missed.pinCount, -1);
  EXPECT_STREQ(missed.location.path.c_str(), "where.lib");
  EXPECT_EQ(missed.location.lineNumber, 4);

  // The variables are relayed from the front end: its answer a, b, c comes
  // back as c, b, a; an exchange that fails gives an empty list.
  frontEnd.servedAnswers[kFrontEndVarsRequestId] = blockOf(varsOf({{"a", 1}, {"b", 2}, {"c", 3}}));
  std::vector<unsigned char> answer;
  ASSERT_TRUE(frontEnd.request(kFrontEndVarsRequestId, blockOf(GetVars()), answer));
  EXPECT_EQ(answer, blockOf(varsOf({{"c", 3}, {"b", 2}, {"a", 1}})));
  EXPECT_EQ(frontEnd.requestsServed[kFrontEndVarsRequestId], 1);
  frontEnd.servedAnswers[kFrontEndVarsRequestId] = {};
  ASSERT_TRUE(frontEnd.request(kFrontEndVarsRequestId, blockOf(varsOf({{"z", 9}})), answer));
  EXPECT_EQ(answer, blockOf(GetVars()));

  // Cut blocks and counts larger than the block get an empty answer, and the program goes on.
  const std::vector<std::pair<int16_t, std::vector<unsigned char>>> bad = {
      {kCommandListRequestId, {1, 0}},
      {kCommandListRequestId, {0xff, 0xff, 0xff, 0x7f}},
      {kFunctionListRequestId, {2, 0, 0, 0, 1, 0, 0, 0}},
      {kModelLookupRequestId, std::vector<unsigned char>(32, 0)},
      {kFrontEndVarsRequestId, {0xff, 0xff, 0xff, 0xff}},
  };
  for (const auto& [id, block] : bad) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(frontEnd.request(id, block, answer));
    EXPECT_TRUE(answer.empty());
  }
  EXPECT_EQ(frontEnd.command("_EnterIdle"), 1);
  EXPECT_EQ(frontEnd.closeAndWait(), 0);
}

// A divider whose source and load come from the front end's variables.
constexpr const char* kVariablesNetlist = "Divider of front-end values\nV1 in 0 {vin}\nR1 in out 1k\n"
                                          "R2 out 0 {rl}\n.op\n.end\n";
// The answer names vin twice: its last value in the block holds, 4 V, and
// out = 4 * 3k / (1k + 3k).
const GetVars kVariables = varsOf({{"vin", 2}, {"rl", 3000}, {"vin", 4}});
constexpr double kVariablesOut = 3.0;

TEST(LookupRequests, ANetlistReadsTheFrontEndsVariablesAsParameters) {
  const std::string base = ::testing::TempDir() + "fe-vars-" + fake_front_end::uniqueIdent();
  std::ofstream(base + ".cir") << kVariablesNetlist;
  fake_front_end::FakeFrontEnd frontEnd({"/gui", "2"});
  ASSERT_EQ(frontEnd.command("_OptionsInitialised"), 1);
  frontEnd.servedAnswers[kFrontEndVarsRequestId] = blockOf(kVariables);
  ASSERT_EQ(frontEnd.command("Run /local " + base + ".cir " + base + ".raw"), 1) << frontEnd.allTexts();
  EXPECT_GE(frontEnd.requestsServed[kFrontEndVarsRequestId], 1);
  EXPECT_EQ(fake_front_end::valuesOf(fake_front_end::readRaw(base + ".raw"), "out"),
            std::vector<double>{kVariablesOut});
  EXPECT_EQ(frontEnd.closeAndWait(), 0);
  std::remove((base + ".cir").c_str());
  std::remove((base + ".raw").c_str());
}

TEST(LookupRequests, WithoutAFrontEndTheStatusPeerGivesTheVariables) {
  const std::string base = ::testing::TempDir() + "peer-vars-" + fake_front_end::uniqueIdent();
  std::ofstream(base + ".cir") << kVariablesNetlist;
  // The peer of /gui 3: the status thread's channel and the status command
  // channel, on which it answers the request for its variables.
  const std::string name = "P" + fake_front_end::uniqueIdent();
  fake_front_end::Recorder records(YString(name + "FE"), YString(name));
  fake_front_end::Recorder commands(YString(name + "_parent"), YString(name + "_child"));
  records.listen();
  commands.listen();
  fake_front_end::SimProcess sim(
      {"/gui", "3", "/stattxrx", name, "/msgfile", base + ".msg", base + ".cir", base + ".raw"});
  records.setAcceptedPeer(sim.pid());
  commands.setAcceptedPeer(sim.pid());
  std::size_t scanned = 0;
  int asked = 0;
  for (int i = 0; i < 4000 && sim.waitForExit(0) == fake_front_end::SimProcess::kRunning; ++i) {
    records.waitForMessage(5);
    commands.waitForMessage(0);
    for (; scanned < commands.messages.size(); ++scanned) {
      const auto& m = commands.messages[scanned];
      if (UserDataMessage::type(m.data()) != kStatusPeerVarsRequestId)
        continue;
      const auto block = blockOf(kVariables);
      const auto answer =
          UserDataMessage::make(kStatusPeerVarsRequestId, block.data(), block.size(), -UserDataMessage::tag(m.data()));
      asked += commands.sendMessage(answer.data(), answer.size()) ? 1 : 0;
    }
  }
  ASSERT_EQ(sim.waitForExit(20000), 0) << sim.output();
  EXPECT_GE(asked, 1);
  EXPECT_EQ(fake_front_end::valuesOf(fake_front_end::readRaw(base + ".raw"), "out"),
            std::vector<double>{kVariablesOut});
  for (const char* extension : {".cir", ".raw", ".msg"})
    std::remove((base + extension).c_str());
}

// A front end that answers the program's asking for its variables with a
// request for the program's variables, until one of its requests is
// answered: the second request is refused with a message while the first is
// served, and the first gets the variables the front end gives at last.
TEST(LookupRequests, AVariablesRequestArrivingWhileOneIsServedIsRefused) {
  fake_front_end::FakeFrontEnd frontEnd({"/gui", "2"});
  ASSERT_EQ(frontEnd.command("_OptionsInitialised"), 1);
  frontEnd.servedAnswers.erase(kFrontEndVarsRequestId);
  auto& channel = *frontEnd.channel;
  int32_t serial = 1;
  const std::vector<unsigned char> empty = blockOf(GetVars());
  ASSERT_TRUE(frontEnd.send(UserDataMessage::make(kFrontEndVarsRequestId, empty.data(), empty.size(), serial)));
  std::map<int32_t, std::vector<unsigned char>> answers; // by the front end's serial
  std::vector<int32_t> asks;                              // the program's asks not answered yet
  const std::vector<unsigned char> given = blockOf(varsOf({{"x", 7}}));
  std::size_t scanned = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!answers.count(1) && !channel.peerGone && std::chrono::steady_clock::now() < deadline) {
    channel.waitForMessage(20);
    for (; scanned < channel.messages.size(); ++scanned) {
      const auto& m = channel.messages[scanned];
      if (UserDataMessage::type(m.data()) != kFrontEndVarsRequestId)
        continue;
      const int32_t tag = UserDataMessage::tag(m.data());
      if (tag < 0) {
        answers[-tag].assign(m.begin() + UserDataMessage::kHeaderBytes, m.end());
      } else if (answers.empty()) {
        asks.push_back(tag);
        frontEnd.send(UserDataMessage::make(kFrontEndVarsRequestId, empty.data(), empty.size(), ++serial));
      } else {
        asks.push_back(tag);
      }
    }
    for (; !answers.empty() && !asks.empty(); asks.pop_back())
      frontEnd.send(UserDataMessage::make(kFrontEndVarsRequestId, given.data(), given.size(), -asks.back()));
  }
  ASSERT_EQ(serial, 2) << "the program served the nested request";
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_TRUE(answers[2].empty());
  EXPECT_EQ(answers[1], given);
  EXPECT_NE(frontEnd.allTexts().find("Request 15 refused"), std::string::npos) << frontEnd.allTexts();
  EXPECT_EQ(frontEnd.command("_EnterIdle"), 1);
  EXPECT_EQ(frontEnd.closeAndWait(), 0);
}

// The command the built-in event-driven co-simulator announces is in the
// front end's command list and runs through the co-simulator: a line without
// a file is refused with the co-simulator's text, a compatibility file read.
TEST(LookupRequests, ACoSimulatorCommandIsListedAndRuns) {
  const std::string file = ::testing::TempDir() + "families-" + fake_front_end::uniqueIdent() + ".txt";
  std::ofstream(file) << "A B\n\nOK Warn\nErr OK\nOK Col\nRow OK\nOK Err\nErr OK\n";
  fake_front_end::FakeFrontEnd frontEnd({"/gui", "2"});
  bool listed = false;
  for (const CommandListEntry& entry : answerTo(frontEnd, kCommandListRequestId, CommandsArray()).commands)
    listed = listed || entry.name == YString("ReadLogicCompatibility");
  EXPECT_TRUE(listed) << "the co-simulator's command is in the front end's list";
  EXPECT_NE(frontEnd.command("ReadLogicCompatibility"), 1) << "a refused line fails the command";
  EXPECT_NE(frontEnd.allTexts().find("No file name specified"), std::string::npos) << frontEnd.allTexts();
  EXPECT_EQ(frontEnd.command("ReadLogicCompatibility " + file), 1) << frontEnd.allTexts();
  EXPECT_EQ(frontEnd.closeAndWait(), 0);
  std::remove(file.c_str());
}

} // namespace lookup_requests_test

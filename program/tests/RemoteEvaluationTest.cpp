// Expressions over result vectors are evaluated by the front end that holds
// the results, or in this process's result store when the link is no
// front-end link; a lost answer gives nothing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "platform/results/ResultStore.h"
#include "program/RemoteEvaluation.h"

namespace remote_evaluation_test {

TEST(RemoteEvaluation, TheBlockCarriesTheRequestAndTheValues) {
  EvaluateRemote sent(YString("v(out)*2"), YString("tran3"), 0x101);
  EXPECT_EQ(sent.mode, 1); // the low byte of the mode
  EXPECT_EQ(sent.getBlockBytes(), 8 + 5 + 17);
  sent.message = YString("ok");
  sent.values = {1.0, -2.5, 1e-300};
  BlockWriter writer;
  sent.writeBlock(writer);
  ASSERT_EQ(writer.bytes().size(), static_cast<std::size_t>(sent.getBlockBytes()));
  ASSERT_EQ(writer.bytes().size(), 8u + 2 + 5 + 17 + 24);
  EvaluateRemote read;
  BlockReader reader(writer.bytes().data(), writer.bytes().size());
  ASSERT_TRUE(read.readBlock(reader, nullptr));
  EXPECT_EQ(reader.remaining(), 0u);
  EXPECT_EQ(read.expression.str(), "v(out)*2");
  EXPECT_EQ(read.message.str(), "ok");
  EXPECT_EQ(read.group.str(), "tran3");
  EXPECT_EQ(read.mode, 1);
  EXPECT_EQ(read.values, sent.values);
  // A block cut anywhere, or one whose count claims more values than it
  // holds, does not read.
  for (std::size_t cut = 0; cut < writer.bytes().size(); cut += 3) {
    BlockReader truncated(writer.bytes().data(), cut);
    EXPECT_FALSE(EvaluateRemote().readBlock(truncated, nullptr)) << cut;
  }
  std::vector<unsigned char> lying = writer.bytes();
  lying[lying.size() - 24 - 4] = 4;
  BlockReader liar(lying.data(), lying.size());
  EXPECT_FALSE(EvaluateRemote().readBlock(liar, nullptr));
}

class LocalEvaluation : public ::testing::Test {
protected:
  // A stepped group: x 0..5, v = 10 x, its second step from point 3; a
  // second group made after it is the current one.
  void SetUp() override {
    vec_MakeGroup("t", "tran", &stepped_, 1, AnalysisInfo());
    int x = -1, v = -1;
    ASSERT_EQ(vec_MakeVector(stepped_, "time", 1, false, -1, false, &x), VEC_OK);
    ASSERT_EQ(vec_MakeVector(stepped_, "vout", 2, false, x, false, &v), VEC_OK);
    vec_AddGroupDivision(stepped_, DivisionData(YString("r"), 1.0, 0, YString()));
    const double xs[] = {0, 1, 2, 3, 4, 5}, vs[] = {0, 10, 20, 30, 40, 50};
    vec_AppendValues(stepped_, x, xs, 3);
    vec_AppendValues(stepped_, v, vs, 3);
    vec_AddGroupDivision(stepped_, DivisionData(YString("r"), 2.0, 0, YString()));
    vec_AppendValues(stepped_, x, xs + 3, 3);
    vec_AppendValues(stepped_, v, vs + 3, 3);
    vec_MakeGroup("t", "op", &current_, 2, AnalysisInfo());
    int w = -1;
    ASSERT_EQ(vec_MakeVector(current_, "w", 2, false, -1, false, &w), VEC_OK);
    const double ws[] = {7};
    vec_AppendValues(current_, w, ws, 1);
  }
  void TearDown() override { vec_DestroyAllGroups(); }

  YString stepped_, current_;
};

TEST_F(LocalEvaluation, WithoutAFrontEndLinkTheStoreEvaluatesAndTheCurrentGroupStays) {
  struct Case {
    const char* expression;
    bool inStepped; // else the current group
    int mode;
    std::vector<double> values;
    bool failed;
  };
  const Case cases[] = {
      {"vout/10+1", true, 0, {1, 2, 3, 4, 5, 6}, false},
      {"vout", true, 1, {30, 40, 50}, false}, // the final division
      {"3", true, 1, {3}, false},               // a constant is the same in every division
      {"w*2", false, 0, {14}, false},
      {"w", true, 0, {}, true}, // not a vector of the named group
      {"vout+", true, 0, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    std::vector<double> values{99};
    YString message("old");
    if (c.inStepped || c.mode != 0)
      remoteEvaluate(YString(c.expression), c.inStepped ? stepped_ : YString(), c.mode, values,
                     YString("no such link"), message);
    else
      remoteEvaluateInCurrentGroup(YString(c.expression), values, YString(), message);
    EXPECT_EQ(values, c.values);
    EXPECT_EQ(message.isEmpty(), !c.failed) << message.str();
    EXPECT_EQ(vec_GetCurrentGroupName().str(), current_.str());
  }
}

// The answering front end: its served object fills values that tell which
// request it saw.
class AnsweringFrontEnd : public EvaluateRemote {
public:
  bool execute() override {
    values = {static_cast<double>(expression.length()), static_cast<double>(mode)};
    message = YString("evaluated in " + group.str());
    return true;
  }
};

struct FrontEndPair {
  FrontEndPair()
      : name("evaluate-" + std::to_string(getpid()) + "-" + std::to_string(++count)),
        frontEnd(YString(name + "FE"), YString(name + "SIM")), program(YString(name + "SIM"), YString(name + "FE")) {
    frontEnd.setAcceptedPeer(getpid());
    EXPECT_TRUE(frontEnd.listen());
    EXPECT_TRUE(program.connect(2000));
    serving = std::thread([this] {
      while (!stop)
        frontEnd.waitForMessage(10);
    });
  }
  ~FrontEndPair() {
    stop = true;
    serving.join();
  }
  static inline int count = 0;
  std::string name;
  SimFeDataTransceiver frontEnd;
  SimFeDataTransceiver program;
  std::atomic<bool> stop{false};
  std::thread serving;
};

TEST(RemoteEvaluation, AFrontEndLinkHasTheFrontEndEvaluate) {
  vec_MakeGroup("t", "op", nullptr, 1, AnalysisInfo());
  FrontEndPair pair;
  std::vector<double> values;
  YString message;
  {
    AnsweringFrontEnd served;
    const CopyDataRegistration registration(kEvaluateRemoteRequestId, &served);
    remoteEvaluate(YString("v(a)"), YString("ac2"), 1, values, pair.program.getName(), message);
    EXPECT_EQ(values, (std::vector<double>{4, 1}));
    EXPECT_EQ(message.str(), "evaluated in ac2");
  }
  // A front end that does not serve the request: nothing comes back, and
  // nothing is evaluated here either.
  values = {1};
  message = YString("old");
  remoteEvaluate(YString("1"), YString(), 0, values, pair.program.getName(), message);
  EXPECT_TRUE(values.empty());
  EXPECT_TRUE(message.isEmpty());
  vec_DestroyAllGroups();
}

TEST(RemoteEvaluation, AChannelThatIsNoFrontEndLinkEvaluatesHere) {
  YString group;
  vec_MakeGroup("t", "op", &group, 1, AnalysisInfo());
  const std::string name = "evaluate-data-" + std::to_string(getpid());
  DataMessageTranceiver dataLink{YString(name), YString(name + "peer")};
  ASSERT_EQ(DataMessageTranceiver::findTranceiver(name.c_str()), &dataLink);
  std::vector<double> values;
  YString message;
  remoteEvaluateInCurrentGroup(YString("2*3"), values, YString(name), message);
  EXPECT_EQ(values, std::vector<double>{6});
  EXPECT_TRUE(message.isEmpty());
  vec_DestroyAllGroups();
}

} // namespace remote_evaluation_test

// The netlist queries, called by name as a script calls them: .PRINT items of
// the current analysis, parameters, analysis lines and embedded files.
#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/commands/ScpUserFiles.h"
#include "runcontrol/tests/support/QueryCall.h"
#include "runcontrol/tests/support/RunFixture.h"

namespace netlist_query_functions_test {

using Texts = std::vector<std::string>;
using NetlistQueryFunctions = RunFixture;

const char* const kNetlist = "queries\n"
                             ".param gain=3 rtop={gain*1k}\n"
                             "V1 in 0 10\n"
                             "R1 in out {rtop}\n"
                             "R2 out 0 1k\n"
                             ".tran 1u 10u\n"
                             ".print tran v(out) v(in)\n"
                             ".print tran v(out)\n"
                             ".print ac vm(out)\n"
                             ".file table.txt\n"
                             "1 2\n"
                             ".endf\n";

TEST_F(NetlistQueryFunctions, WithoutNetlist) {
  for (const char* name : {"GetPrintValues", "GetDotParamNames"})
    EXPECT_FALSE(callQuery(name).hasValue) << name;
  EXPECT_FALSE(callQuery("GetDotParamValue", {texts({"gain"})}).hasValue);
  // The deck exists before a netlist is read: empty answers.
  const QueryAnswer lines = callQuery("GetAnalysisLines");
  EXPECT_TRUE(lines.hasValue && lines.texts.empty());
  EXPECT_EQ(callQuery("GetDotFilePath", {texts({"table.txt"})}).texts, (Texts{""}));
}

TEST_F(NetlistQueryFunctions, Answers) {
  ASSERT_EQ(run(requestFor("queries", kNetlist)), 0) << messages.text();
  // Each .PRINT item of the current (transient) analysis once, in netlist order.
  EXPECT_EQ(callQuery("GetPrintValues").texts, (Texts{"v(out)", "v(in)"}));
  const struct {
    const char* name;
    std::vector<ScriptValue> args;
    FUNC_ERROR code;
    std::vector<double> reals; // empty: no result, unless texts are given
  } values[] = {
      {"GetDotParamValue", {texts({"gain"})}, FUNC_OK, {3}},
      {"GetDotParamValue", {texts({"RTOP"})}, FUNC_OK, {3000}},
      {"GetDotParamValue", {texts({"nosuch"})}, FUNC_OK, {}},
      {"GetDotParamValue", {texts({})}, FUNC_OK, {}},
      {"GetDotParamValue", {}, FUNC_FAILED, {}},
      {"GetDotParamValue", {reals({1})}, FUNC_FAILED, {}},
      {"GetPrintValues", {texts({"x"})}, FUNC_FAILED, {}},
  };
  for (const auto& c : values) {
    const QueryAnswer answer = callQuery(c.name, c.args);
    EXPECT_EQ(answer.code, c.code) << c.name;
    EXPECT_EQ(answer.reals, c.reals) << c.name;
    EXPECT_EQ(answer.hasValue, !c.reals.empty()) << c.name;
  }
  const Texts names = callQuery("GetDotParamNames").texts;
  const auto position = [&](const char* name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
  EXPECT_LT(position("gain"), position("rtop"));
  EXPECT_LT(position("rtop"), static_cast<long>(names.size()));
  EXPECT_EQ(callQuery("GetAnalysisLines").texts, (Texts{".tran 1u 10u"}));

  // The three names of the embedded-file query agree; the file holds the block.
  const Texts path = callQuery("GetDotFilePath", {texts({"table.txt"})}).texts;
  ASSERT_EQ(path.size(), 1u);
  EXPECT_EQ(callQuery("GetEmbeddedFileName", {texts({"table.txt"})}).texts, path);
  EXPECT_EQ(callQuery("GetDotFileScript", {texts({"table.txt"})}).texts, path);
  std::ifstream file(path[0]);
  std::stringstream content;
  content << file.rdbuf();
  EXPECT_EQ(content.str(), "1 2\n");
  EXPECT_EQ(callQuery("GetDotFilePath", {texts({"other.txt"})}).texts, (Texts{""}));
  EXPECT_EQ(callQuery("GetDotFilePath", {reals({1})}).code, FUNC_FAILED);
}

// A file that a source reads ("pwlfile") is found again by its path, as
// the files the netlist embeds are by their names.
TEST_F(NetlistQueryFunctions, FilesDevicesReadAreRecorded) {
  const std::string ramp = files.write("ramp.txt", "0 0\n1m 1\n");
  ASSERT_EQ(run(requestFor("ramp", "ramp\nV1 in 0 pwlfile=" + ramp + "\nR1 in 0 1k\n.tran 0.1m 1m\n")), 0)
      << messages.text();
  EXPECT_EQ(callQuery("GetDotFilePath", {texts({ramp})}).texts, (Texts{ramp}));
}

// The run's list file, opened for the script to append to; none for a run
// without one.
TEST_F(NetlistQueryFunctions, OpenListFile) {
  EXPECT_FALSE(callQuery("OpenListFile").hasValue);
  ASSERT_EQ(run(requestFor("listed", "listed\nV1 in 0 1\nR1 in 0 1k\n.op\n")), 0) << messages.text();
  const QueryAnswer answer = callQuery("OpenListFile");
  ASSERT_EQ(answer.reals.size(), 1u);
  const int number = static_cast<int>(answer.reals[0]);
  ASSERT_NE(scp_GetUserFile(number), nullptr);
  std::fputs("from the script\n", scp_GetUserFile(number));
  EXPECT_TRUE(scp_CloseUserFile(number));
  const std::string list = listFile("listed");
  EXPECT_EQ(list.substr(list.size() - 16), "from the script\n");
  EXPECT_EQ(callQuery("OpenListFile", {texts({"x"})}).code, FUNC_FAILED);

  destroyCurrentSimulation(false);
  RunRequest request = requestFor("unlisted", "unlisted\nV1 in 0 1\nR1 in 0 1k\n.op\n");
  request.listFile = YString();
  ASSERT_EQ(run(request), 0) << messages.text();
  EXPECT_FALSE(callQuery("OpenListFile").hasValue);
}

// .PRINT items of another analysis than the current job's are not listed.
TEST_F(NetlistQueryFunctions, PrintItemsOfAnotherAnalysis) {
  ASSERT_EQ(run(requestFor("op", "op\nV1 in 0 1\nR1 in 0 1k\n.op\n.print tran v(in)\n")), 0) << messages.text();
  const QueryAnswer answer = callQuery("GetPrintValues");
  EXPECT_EQ(answer.code, FUNC_OK);
  EXPECT_FALSE(answer.hasValue);
}

} // namespace netlist_query_functions_test

// A run that hands its results to a front end has them printed there: the
// request carries the listing's settings and print values in an exact block;
// a run that keeps its results prints them itself.
#include <gtest/gtest.h>

#include <fstream>

#include "program/PrintRequest.h"
#include "program/tests/FakeFrontEnd.h"

namespace print_request_test {

using fake_front_end::FakeFrontEnd;

// The first request of the identifier the program sent, or null.
const std::vector<unsigned char>* firstRequest(const FakeFrontEnd& frontEnd, int16_t id) {
  for (const auto& m : frontEnd.channel->messages)
    if (UserDataMessage::type(m.data()) == id && UserDataMessage::tag(m.data()) > 0)
      return &m;
  return nullptr;
}

TEST(PrintRequest, AFrontEndThatHoldsTheResultsIsAskedToPrintThem) {
  const std::string base = ::testing::TempDir() + "print-request-" + fake_front_end::uniqueIdent();
  const std::string netlist = base + ".cir";
  std::ofstream(netlist) << "RC\nV1 in 0 1\nR1 in out 1k\nC1 out 0 1u\n.tran 0.1m 1m\n.print tran v(out) i(V1)\n.end\n";
  FakeFrontEnd frontEnd({"/gui", "2"});
  ASSERT_EQ(frontEnd.command("_OptionsInitialised"), 1);
  ASSERT_EQ(frontEnd.command("Run " + netlist), 1) << frontEnd.allTexts();
  const std::vector<unsigned char>* sent = firstRequest(frontEnd, kPrintResultsRequestId);
  ASSERT_NE(sent, nullptr);
  EXPECT_EQ(frontEnd.requestsServed[kPrintResultsRequestId], 1);

  const std::size_t payload = sent->size() - UserDataMessage::kHeaderBytes;
  BlockReader reader(sent->data() + UserDataMessage::kHeaderBytes, payload);
  PrintResultsRequest got;
  ASSERT_TRUE(got.readBlock(reader, nullptr));
  EXPECT_EQ(reader.remaining(), 0u);
  EXPECT_EQ(got.getBlockBytes(), static_cast<int>(payload));
  const PrintSimulationResults& r = got.request;
  EXPECT_EQ(r.mode, PrintSimulationResults::Tabulated);
  EXPECT_EQ(r.spec.jobKind, 4);
  EXPECT_FALSE(r.spec.groupName.isEmpty());
  EXPECT_EQ(r.listFile.str(), base + ".out");
  EXPECT_NE(r.analysisCard.str().find(".tran"), std::string::npos) << r.analysisCard.c_str();
  EXPECT_TRUE(r.interpolate);
  EXPECT_DOUBLE_EQ(r.interval, 1e-4);
  ASSERT_EQ(r.printValues.size(), 2u);
  EXPECT_NE(r.printValues.front().expression.str().find("out"), std::string::npos);

  // With "/local" the program prints the listing itself and asks nothing.
  FakeFrontEnd localRun({"/gui", "2"});
  ASSERT_EQ(localRun.command("_OptionsInitialised"), 1);
  ASSERT_EQ(localRun.command("Run /local " + netlist), 1) << localRun.allTexts();
  EXPECT_EQ(firstRequest(localRun, kPrintResultsRequestId), nullptr);
  EXPECT_NE(fake_front_end::readFile(base + ".out").find("Tabulated"), std::string::npos);
  EXPECT_EQ(frontEnd.closeAndWait(), 0);
  EXPECT_EQ(localRun.closeAndWait(), 0);
}

} // namespace print_request_test

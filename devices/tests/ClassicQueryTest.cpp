// The classic query by identifier over the circuit, its options and its run
// statistics.
#include <gtest/gtest.h>

#include "kernel/CircuitClassicQuery.h"
#include "kernel/CircuitStatistics.h"
#include "kernel/OptionBlock.h"
#include "devices/tests/ParamTestDevices.h"

using namespace paramtest;

namespace {

TEST(ClassicQuery, FixedItemsAnswerAndOthersDoNot) {
  CircuitOn env;
  Circuit* c = env.circuit();
  c->optionValues->temp = 55.0;
  c->statistics->totalIterations = 17;
  c->statistics->transientIterations = 5;
  c->statistics->factorTime = 0.25;
  c->statistics->diagGminValue = 1e-9;

  struct Real {
    int id;
    double expected;
  };
  // Items 0, 2 and 16 return the values set above, while 13 reads a real that this test leaves
  // alone and expects 0.
  for (const Real& k : {Real{0, 55.0}, Real{2, 1e-9}, Real{16, 0.25}, Real{13, 0.0}}) {
    IFparamValue out;
    EXPECT_EQ(CKTclassicQuery(c, k.id, &out), 0) << k.id;
    EXPECT_DOUBLE_EQ(out.payload.real, k.expected) << k.id;
  }
  struct Integer {
    int id;
    int expected;
  };
  // Identifiers 4 and 7 both answer with the total iteration count. The node count is read from
  // the circuit, so the test does not depend on its size.
  for (const Integer& k : {Integer{4, 17}, Integer{7, 17}, Integer{8, 5}, Integer{9, c->nodeCount}}) {
    IFparamValue out;
    EXPECT_EQ(CKTclassicQuery(c, k.id, &out), 0) << k.id;
    EXPECT_EQ(out.payload.integer, k.expected) << k.id;
  }
  // Gaps inside the range, such as 6, are refused just like -1 and 9999.
  for (int id : {6, 21, 23, -1, 9999}) {
    IFparamValue out;
    EXPECT_EQ(CKTclassicQuery(c, id, &out), -1) << id;
  }
  IFparamValue out;
  // A null circuit gives -1 even for identifier 0, which is otherwise valid.
  EXPECT_EQ(CKTclassicQuery(nullptr, 0, &out), -1);
}

} // namespace

// Evaluation allocates nothing: this program's operator new counts the
// allocations of the thread that asks for it, and an evaluation in each
// precision (after a first one that may build caches) must count none.
#include <cstdlib>
#include <memory>
#include <new>

#include <gtest/gtest.h>

#include "kernel/OptionBlock.h"
#include "kernel/expr/INPparseTree.h"
#include "kernel/expr/ParameterEvaluation.h"
#include "kernel/expr/SpecialVariables.h"
#include "kernel/expr/VariableContext.h"
#include "kernel/tests/ExprNodeBuilder.h"
#include "kernel/tests/ExprTestCircuitNodes.h"
#include "kernel/tests/TestCircuit.h"

namespace {
// Thread-local, so allocations made by other threads of the test program do not disturb the count.
// Both variables have constant initialisers and are ready before any dynamic initialisation, which
// may already call operator new.
thread_local bool countingAllocations = false;
thread_local long allocationCount = 0;

// Zero bytes become one, because malloc(0) may return null and that would be taken for a failure.
// An attempt is counted before malloc is called, so a failing one counts too.
void* countedAllocation(std::size_t bytes) {
  if (countingAllocations)
    ++allocationCount;
  if (void* p = std::malloc(bytes ? bytes : 1))
    return p;
  throw std::bad_alloc();
}
} // namespace

// Weak, so that another replacement in this program wins without a clash; the
// test then notices that nothing is counted.
__attribute__((weak)) void* operator new(std::size_t bytes) { return countedAllocation(bytes); }
__attribute__((weak)) void* operator new[](std::size_t bytes) { return countedAllocation(bytes); }
__attribute__((weak)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((weak)) void operator delete[](void* p) noexcept { std::free(p); }
// The sized forms ignore the size, as `free` needs just the pointer. They are replaced as well, so
// that a block from `malloc` goes back to `free` whichever form the compiler picks.
__attribute__((weak)) void operator delete(void* p, std::size_t) noexcept { std::free(p); }
__attribute__((weak)) void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
// The library's temporary buffers (stable sorts) come from the non-throwing
// forms; they must pair with the deletes above.
__attribute__((weak)) void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept {
  if (countingAllocations)
    ++allocationCount;
  return std::malloc(bytes ? bytes : 1);
}
// Forwards to the single-object form, which does the counting, so an array is counted once.
__attribute__((weak)) void* operator new[](std::size_t bytes, const std::nothrow_t& tag) noexcept {
  return operator new(bytes, tag);
}
__attribute__((weak)) void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
__attribute__((weak)) void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

// Counts for as long as it lives. The counter and the switch are shared by the whole thread, so
// these objects must not be nested: an inner one would reset the count and, at its end, switch
// counting off for the outer one.
class AllocationCount {
public:
  AllocationCount() {
    allocationCount = 0;
    countingAllocations = true;
  }
  ~AllocationCount() { countingAllocations = false; }
  long count() const { return allocationCount; }
};

TEST(EvaluationAllocations, TheCounterSeesAnAllocation) {
  AllocationCount counter;
  // A direct call of the allocation function, which no compiler may elide.
  void* probe = ::operator new(sizeof(int));
  EXPECT_EQ(counter.count(), 1) << "operator new is not counted: the allocation tests would prove nothing";
  ::operator delete(probe);
}

TEST(EvaluationAllocations, NoneAfterTheFirstEvaluationInAnyPrecision) {
  TestCircuit circuit;
  ASSERT_EQ(createNodeA(circuit), 1);
  // Slot 1 belongs to node `a`, equation 1, whose voltage is 0.5 in both arrays.
  Real80 solution[2] = {0, 0.5L};
  Quad solutionQuad[2] = {0, 0.5Q};
  Real80* savedSolution = circuit->solution;
  Quad* savedQuad = circuit->solutionQuad;
  circuit->solution = solution;
  circuit->solutionQuad = solutionQuad;
  // Mode 2 is the transient, where the special variable for time reads `circuit->time` instead of
  // 0.
  circuit->analysisMode = 2;
  circuit->time = 1e-6;
  CKTdefineParam(circuit, "k", 3);
  VariableContext* table = CKTgetVariableContext(circuit);
  std::int32_t k = -1;
  table->find("k", &k);

  // exp(v(a)) * k / (time + 1) + sqrt(v(a)) ^ 2 - atan2(v(a), 1)
  INPparseTree tree;
  DerivativeVariable a;
  a.equation = 1;
  a.name = "a";
  tree.addVariable(a);
  ExprNodeBuilder m{tree.parser};
  INPparseNode* root = m.binary(
      Sub,
      m.binary(Add,
               m.binary(Div, m.binary(Mul, m.call1(35, m.variable(0)), m.paramRef(table, k, "k")),
                        m.binary(Add, m.special(SpecialTime), m.constant(1))),
               m.binary(Pow, m.call1(40, m.variable(0)), m.constant(2))),
      m.binary(Atan2, m.variable(0), m.constant(1)));
  ExprMessageList messages;
  ASSERT_TRUE(tree.build(circuit, root, messages, ParseTreeOptions()));

  double value = 0, variables[1], derivatives[1];
  Real80 valueExtended = 0, variablesExtended[1], derivativesExtended[1];
  Quad valueQuad = 0, variablesQuad[1], derivativesQuad[1];
  bool overflow = false;
  auto evaluateAll = [&] {
    EXPECT_EQ(evaluateTreeGuarded(&tree, circuit, &value, variables, derivatives, &overflow, nullptr), 0);
    EXPECT_EQ(evaluateTreeGuardedExtended(&tree, circuit, &valueExtended, variablesExtended, derivativesExtended,
                                          &overflow, nullptr),
              0);
    EXPECT_EQ(evaluateTreeGuardedQuad(&tree, circuit, &valueQuad, variablesQuad, derivativesQuad, &overflow, nullptr),
              0);
  };
  evaluateAll();
  {
    AllocationCount counter;
    // The checks inside `evaluateAll` run while counting is on. A passing check allocates nothing,
    // but a failing one builds a message and would raise the count as well.
    for (int i = 0; i < 10; ++i)
      evaluateAll();
    EXPECT_EQ(counter.count(), 0);
  }
  EXPECT_FALSE(overflow);
  // d/dv = k e^v / (t + 1) + 1 - 1 / (1 + v^2) at v = 0.5.
  const double expected = 3 * std::exp(0.5) / (1e-6 + 1) + 1 - 1 / 1.25;
  EXPECT_NEAR(derivatives[0], expected, 1e-14);
  EXPECT_NEAR(static_cast<double>(derivativesQuad[0]), expected, 1e-14);
  // The circuit outlives the two local arrays, so it gets its own vectors back before they go out
  // of scope.
  circuit->solution = savedSolution;
  circuit->solutionQuad = savedQuad;
}

TEST(EvaluationAllocations, NoneInThePerLoadParameterPass) {
  TestCircuit circuit;
  circuit->analysisMode = 2;
  // The tree is passed to the circuit as a raw pointer and is not deleted here.
  auto* tree = new INPparseTree;
  ExprNodeBuilder m{tree->parser};
  tree->root = m.binary(Mul, m.special(SpecialTime), m.constant(2));
  ASSERT_EQ(CKTdefineParameter(circuit, tree, "t2", "time*2", "deck.cir,1", false, false), 0);
  CKTevaluateCircuitParams(circuit);
  AllocationCount counter;
  for (int i = 0; i < 10; ++i) {
    // A new time in each round makes the value of t2 differ from the round before, so that the
    // pass has something to compute.
    circuit->time = i * 1e-6;
    CKTevaluateCircuitParams(circuit);
  }
  EXPECT_EQ(counter.count(), 0);
}

} // namespace

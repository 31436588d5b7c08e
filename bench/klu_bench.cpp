// Speed of the project's 80-bit sparse LU (analyse, factor, refactor with and
// without the pivot growth, solve) beside the double-precision reference
// library on the same circuit-like matrices, with the same core instantiated
// for double as a third column: 80/double is what the precision costs,
// double/ref what the code does. Both libraries factor and refactor with the
// row scaling the KLU solver uses. "--large" adds two matrices of about
// 100000 equations to the short default.
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

extern "C" {
#include <klu.h>
}

#include "bench/CircuitMatrices.h"
#include "bench/KluDoubleEntry.h"
#include "sparse/klu/KluFactorSteps.h"
#include "sparse/klu/KluFactorT.h"
#include "sparse/klu/KluRefactorT.h"
#include "sparse/klu/KluSolveT.h"

namespace {

// The solver's default "spScale" option.
constexpr int32_t kSolverScale = 2;
const int kFactorScaling = kluFullScaling(kSolverScale);
const int kRefactorScaling = kluRefactorScaling(kSolverScale);

struct MatrixCase {
  const char* name;
  std::function<BenchMatrix()> make;
  bool large; // run only with --large: each factorization takes about a second
};

const MatrixCase kMatrices[] = {
    {"junctionLadder2k", [] { return junctionLadder(2000); }, false},
    {"bipolarChain100", [] { return bipolarChain(100); }, false},
    {"rcLadder10k", [] { return rcLadder(10000); }, false},
    {"grid1k", [] { return resistorGrid(32); }, false},
    {"grid10k", [] { return resistorGrid(100); }, false},
    {"grid100k", [] { return resistorGrid(316); }, true},
    {"mnaRandom10k", [] { return randomMna(10000, 500); }, false},
    {"powerGrid2x128", [] { return powerGrid(128); }, true},
};

const BenchMatrix& matrixNamed(const MatrixCase& c) {
  static std::map<std::string, std::unique_ptr<BenchMatrix>> cache;
  auto& slot = cache[c.name];
  if (!slot)
    slot = std::make_unique<BenchMatrix>(c.make());
  return *slot;
}

// The project's core as the solver drives it: values read through a value
// map, one right-hand side per solve, reset before each solve so that every
// solve computes on the same finite numbers.
template <class Entry>
struct Core {
  using Numeric = KluNumericOf<Entry>;
  const BenchMatrix& m;
  std::vector<Entry> values;
  std::vector<int32_t> valueMap;
  const std::vector<Entry> rhs;
  std::vector<Entry> x;
  KluCommon common{};
  KluSymbolic* symbolic = nullptr;
  Numeric* numeric = nullptr;

  explicit Core(const BenchMatrix& matrix)
      : m(matrix), values(matrix.Ax.begin(), matrix.Ax.end()), valueMap(matrix.Ax.size()), rhs(matrix.n, 1),
        x(rhs) {
    std::iota(valueMap.begin(), valueMap.end(), 0);
    kluDefaults(&common);
  }
  ~Core() {
    klu_detail::freeNumeric(&numeric, &common);
    kluFreeSymbolic(&symbolic, &common);
  }
  void analyse() {
    kluFreeSymbolic(&symbolic, &common);
    symbolic = kluAnalyze(m.n, m.Ap.data(), m.Ai.data(), &common);
  }
  bool factor() {
    if (!numeric)
      numeric = klu_detail::allocNumeric<typename KluEntryTraits<Entry>::Slot>(symbolic, &common);
    common.scaling = kFactorScaling;
    if (klu_detail::factorT<Entry>(m.Ap.data(), m.Ai.data(), values.data(), valueMap.data(), numeric, symbolic,
                                   &common))
      return true;
    numeric = nullptr; // released by the failed factorization
    return false;
  }
  void refactor(bool measureGrowth = false) {
    common.scaling = kRefactorScaling;
    klu_detail::refactorT<Entry>(m.Ap.data(), m.Ai.data(), values.data(), valueMap.data(), symbolic, numeric,
                                 &common, measureGrowth);
  }
  // The refactorization that also measures the pivot growth, as the solver
  // asks for at every Newton step of a DC analysis.
  void refactorWithGrowth() { refactor(true); }
  void solve() {
    x = rhs;
    klu_detail::solveT<Entry>(symbolic, numeric, m.n, 1, x.data(), &common);
  }
};

// The double-precision reference library on the same pattern and values.
struct Reference {
  const BenchMatrix& m;
  std::vector<double> values;
  const std::vector<double> rhs;
  std::vector<double> x;
  klu_common common{};
  klu_symbolic* symbolic = nullptr;
  klu_numeric* numeric = nullptr;

  explicit Reference(const BenchMatrix& matrix) : m(matrix), values(matrix.Ax), rhs(matrix.n, 1), x(rhs) {
    klu_defaults(&common);
  }
  ~Reference() {
    if (numeric)
      klu_free_numeric(&numeric, &common);
    if (symbolic)
      klu_free_symbolic(&symbolic, &common);
  }
  void analyse() {
    if (symbolic)
      klu_free_symbolic(&symbolic, &common);
    symbolic = klu_analyze(m.n, const_cast<int*>(m.Ap.data()), const_cast<int*>(m.Ai.data()), &common);
  }
  // The library has no factorization into an existing record: each one
  // allocates its record afresh, where ours reuses it, as the solver does.
  bool factor() {
    if (numeric)
      klu_free_numeric(&numeric, &common);
    common.scale = kFactorScaling;
    numeric = klu_factor(const_cast<int*>(m.Ap.data()), const_cast<int*>(m.Ai.data()), values.data(), symbolic,
                         &common);
    return numeric != nullptr;
  }
  void refactor() {
    common.scale = kRefactorScaling;
    klu_refactor(const_cast<int*>(m.Ap.data()), const_cast<int*>(m.Ai.data()), values.data(), symbolic, numeric,
                 &common);
  }
  void refactorWithGrowth() {
    refactor();
    klu_rgrowth(const_cast<int*>(m.Ap.data()), const_cast<int*>(m.Ai.data()), values.data(), symbolic, numeric,
                &common);
  }
  void solve() {
    x = rhs;
    klu_solve(symbolic, numeric, m.n, 1, x.data(), &common);
  }
};

template <class Impl>
void runOperation(benchmark::State& state, const MatrixCase& c, const std::string& op) {
  Impl impl(matrixNamed(c));
  impl.analyse();
  if (op != "analyse" && !impl.factor()) {
    state.SkipWithError("the matrix did not factor");
    return;
  }
  for (auto _ : state) {
    if (op == "analyse")
      impl.analyse();
    else if (op == "factor")
      benchmark::DoNotOptimize(impl.factor());
    else if (op == "refactor")
      impl.refactor();
    else if (op == "refactorGrowth")
      impl.refactorWithGrowth();
    else if (op == "solve")
      impl.solve();
    else {
      impl.refactor();
      impl.solve();
    }
  }
  state.counters["n"] = impl.m.n;
  state.counters["nnz"] = static_cast<double>(impl.m.Ai.size());
}

const char* const kOperations[] = {"analyse", "factor", "refactor", "refactorGrowth", "solve", "refactor+solve"};

struct Implementation {
  const char* name;
  void (*run)(benchmark::State&, const MatrixCase&, const std::string&);
};
const Implementation kImplementations[] = {
    {"ours80", runOperation<Core<Real80>>},
    {"oursDouble", runOperation<Core<double>>},
    {"reference", runOperation<Reference>},
};

// Keeps each run's processor time per iteration (the median when repeated),
// which time spent waiting for the processor does not inflate, so that the
// ratios can be printed.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration ? run.repetitions <= 1 : run.aggregate_name == "median")
        times_[run.run_name.function_name] = run.GetAdjustedCPUTime();
  }
  void printRatios() const {
    std::printf("\n%-16s %-16s %12s %12s %12s %10s %10s %10s\n", "operation", "matrix", "80-bit (us)",
                "double (us)", "ref (us)", "80/ref", "80/double", "double/ref");
    for (const char* op : kOperations)
      for (const MatrixCase& c : kMatrices) {
        const std::string base = std::string(op) + "/" + c.name + "/";
        const auto ours = times_.find(base + "ours80"), ourDouble = times_.find(base + "oursDouble"),
                   ref = times_.find(base + "reference");
        if (ours == times_.end() || ourDouble == times_.end() || ref == times_.end())
          continue;
        std::printf("%-16s %-16s %12.1f %12.1f %12.1f %10.2f %10.2f %10.2f\n", op, c.name, ours->second,
                    ourDouble->second, ref->second, ours->second / ref->second, ours->second / ourDouble->second,
                    ourDouble->second / ref->second);
      }
  }

private:
  std::map<std::string, double> times_;
};

std::string processorModel() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line))
    if (line.rfind("model name", 0) == 0) {
      const auto colon = line.find(':');
      return colon == std::string::npos ? line : line.substr(line.find_first_not_of(" \t", colon + 1));
    }
  return "unknown";
}

} // namespace

int main(int argc, char** argv) {
  bool large = false;
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]) == "--large") {
      large = true;
      for (int j = i; j + 1 < argc; ++j)
        argv[j] = argv[j + 1];
      --argc;
      break;
    }
  std::printf("processor: %s\nscaling: factor %d, refactor %d\n", processorModel().c_str(), kFactorScaling,
              kRefactorScaling);
  for (const char* op : kOperations)
    for (const MatrixCase& c : kMatrices) {
      if (c.large && !large)
        continue;
      for (const Implementation& impl : kImplementations) {
        const std::string name = std::string(op) + "/" + c.name + "/" + impl.name;
        auto* b = benchmark::RegisterBenchmark(name.c_str(), [op, &c, run = impl.run](benchmark::State& s) {
          run(s, c, op);
        });
        b->Unit(benchmark::kMicrosecond)->MinTime(0.1);
        // A large matrix factors in about a second: repeat it to see the spread.
        if (c.large)
          b->Repetitions(3)->ReportAggregatesOnly(true);
      }
    }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatios();
  benchmark::Shutdown();
  return 0;
}

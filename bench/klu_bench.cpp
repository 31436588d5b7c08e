// Speed of the project's 80-bit sparse LU (analyse, factor, refactor, solve)
// beside the double-precision reference library on the same circuit-like
// matrices; the run ends with a table of time ratios (ours / reference).
// "--large" adds two matrices of about 100000 equations to the short default.
#include <cstdio>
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
#include "sparse/klu/KluCore.h"

namespace {

struct MatrixCase {
  const char* name;
  std::function<BenchMatrix()> make;
  bool large; // run only with --large: each factorization takes about a second
};

const MatrixCase kMatrices[] = {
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

// The project's core as the solver drives it: 80-bit values read through a
// value map.
struct Ours {
  const BenchMatrix& m;
  std::vector<Real80> values;
  std::vector<int32_t> valueMap;
  std::vector<Real80> rhs;
  KluCommon common{};
  KluSymbolic* symbolic = nullptr;
  KluNumeric* numeric = nullptr;

  explicit Ours(const BenchMatrix& matrix)
      : m(matrix), values(matrix.Ax.begin(), matrix.Ax.end()), valueMap(matrix.Ax.size()), rhs(matrix.n, 1) {
    std::iota(valueMap.begin(), valueMap.end(), 0);
    kluDefaults(&common);
  }
  ~Ours() {
    kluFreeNumeric(&numeric, &common);
    kluFreeSymbolic(&symbolic, &common);
  }
  void analyse() {
    kluFreeSymbolic(&symbolic, &common);
    symbolic = kluAnalyze(m.n, m.Ap.data(), m.Ai.data(), &common);
  }
  bool factor() {
    if (!numeric)
      numeric = kluAllocNumeric(symbolic, &common);
    if (kluFactor(m.Ap.data(), m.Ai.data(), values.data(), valueMap.data(), numeric, symbolic, &common))
      return true;
    numeric = nullptr; // released by the failed factorization
    return false;
  }
  void refactor() {
    kluRefactor(m.Ap.data(), m.Ai.data(), values.data(), valueMap.data(), symbolic, numeric, &common);
  }
  void solve() { kluSolve(symbolic, numeric, m.n, 1, rhs.data(), &common); }
};

// The double-precision reference library on the same pattern and values.
struct Reference {
  const BenchMatrix& m;
  std::vector<double> values;
  std::vector<double> rhs;
  klu_common common{};
  klu_symbolic* symbolic = nullptr;
  klu_numeric* numeric = nullptr;

  explicit Reference(const BenchMatrix& matrix) : m(matrix), values(matrix.Ax), rhs(matrix.n, 1) {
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
  bool factor() {
    if (numeric)
      klu_free_numeric(&numeric, &common);
    numeric = klu_factor(const_cast<int*>(m.Ap.data()), const_cast<int*>(m.Ai.data()), values.data(), symbolic,
                         &common);
    return numeric != nullptr;
  }
  void refactor() {
    klu_refactor(const_cast<int*>(m.Ap.data()), const_cast<int*>(m.Ai.data()), values.data(), symbolic, numeric,
                 &common);
  }
  void solve() { klu_solve(symbolic, numeric, m.n, 1, rhs.data(), &common); }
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

const char* const kOperations[] = {"analyse", "factor", "refactor", "solve", "refactor+solve"};

// Keeps each run's time per iteration so that the ratios can be printed.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      times_[run.run_name.function_name] = run.GetAdjustedRealTime();
  }
  void printRatios() const {
    std::printf("\n%-16s %-16s %14s %14s %8s\n", "operation", "matrix", "80-bit (us)", "double (us)", "ratio");
    for (const char* op : kOperations)
      for (const MatrixCase& c : kMatrices) {
        const std::string base = std::string(op) + "/" + c.name;
        const auto ours = times_.find(base + "/ours"), ref = times_.find(base + "/double");
        if (ours == times_.end() || ref == times_.end())
          continue;
        std::printf("%-16s %-16s %14.1f %14.1f %8.2f\n", op, c.name, ours->second, ref->second,
                    ours->second / ref->second);
      }
  }

private:
  std::map<std::string, double> times_;
};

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
  for (const char* op : kOperations)
    for (const MatrixCase& c : kMatrices) {
      if (c.large && !large)
        continue;
      const std::string base = std::string(op) + "/" + c.name;
      benchmark::RegisterBenchmark((base + "/ours").c_str(), [op, &c](benchmark::State& s) { runOperation<Ours>(s, c, op); })
          ->MinTime(0.05)
          ->Unit(benchmark::kMicrosecond);
      benchmark::RegisterBenchmark((base + "/double").c_str(),
                                   [op, &c](benchmark::State& s) { runOperation<Reference>(s, c, op); })
          ->MinTime(0.05)
          ->Unit(benchmark::kMicrosecond);
    }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatios();
  benchmark::Shutdown();
  return 0;
}

// The node and device convergence test of the Newton iteration and the
// convergence history of the report mode.
#include "analysis/newton/ConvergenceTest.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "kernel/ActiveDeviceTypes.h"
#include "kernel/CKTnode.h"
#include "kernel/Circuit.h"
#include "kernel/CircuitStatistics.h"
#include "kernel/NarrowToDouble.h"
#include "kernel/OptionBlock.h"
#include "loadservices/LoadMode.h"
#include "analysis/newton/NIConvData.h"
#include "kernel/device/InternalNodeNames.h"
#include "analysis/newton/NewtonIteration.h"
#include "kernel/device/DEVinstance.h"
#include "kernel/device/DEVmodel.h"
#include "devices/DeviceDatabase.h"
#include "devices/load/ConvFailRecording.h"
#include "devices/load/ConvergenceTest.h"

namespace {

using ItemList = YRef<YVector<std::int32_t>>;

void indexNodes(Circuit* circuit, NIConvData& data) {
  std::size_t count = 0;
  for (CKTnode* node = circuit->nodeList; node; node = node->next)
    count = std::max(count, static_cast<std::size_t>(node->number) + 1);
  data.nodes.resize(count);
  for (CKTnode* node = circuit->nodeList; node; node = node->next)
    if (node->number >= 0)
      data.nodes[static_cast<std::size_t>(node->number)] = node;
}

// Refreshes the per-equation tolerances and test flags from the nodes when
// a node's settings or an option tolerance changed since the last copy.
void refreshNodeSettings(Circuit* circuit, NIConvData& data, int n) {
  const double abstol = *circuit->abstol;
  const double vntol = *circuit->vntol;
  const double vntolDefault = circuit->optionBlock->vntol;
  const std::size_t count = static_cast<std::size_t>(n) + 1;
  if (data.tested.size() == count && data.settingsVersion == circuit->nodeConvSettingsVersion &&
      data.abstolOption == abstol && data.vntolOption == vntol && data.vntolDefault == vntolDefault)
    return;
  data.absTolerance.resize(count);
  data.tested.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const CKTnode* node = i < data.nodes.size() ? data.nodes[i] : nullptr;
    data.tested[i] = !(node && (node->convExcluded || node->noConv));
    data.absTolerance[i] = node ? node->absTolerance(circuit) : vntolDefault;
  }
  data.settingsVersion = circuit->nodeConvSettingsVersion;
  data.abstolOption = abstol;
  data.vntolOption = vntol;
  data.vntolDefault = vntolDefault;
}

template <class Visit>
void forEachConvTestedInstance(Circuit* circuit, Visit&& visit) {
  circuit->activeDeviceTypes->update(circuit);
  for (int type : circuit->activeDeviceTypes->typeIndices) {
    const SPICEdev* device = circuit->deviceDatabase->device(type);
    if (!device || !device->DEVconvTest)
      continue;
    for (DEVmodel* model = circuit->modelLists[type]; model; model = model->next)
      for (DEVinstance* instance = model->instances; instance; instance = instance->next)
        visit(device, instance);
  }
}

// One item per internal node of every instance whose type has a convergence
// test (one per instance without internal node names).
void addDeviceConvItems(Circuit* circuit, NIConvData& data) {
  YVector<const char*> names;
  auto internalNames = [&](const SPICEdev* device, DEVinstance* instance) {
    names.resize(kInternalNodeNameRoom);
    if (device->DEVinternalNodeNames)
      device->DEVinternalNodeNames(circuit, instance, &names);
    return device->DEVinternalNodeNames ? names.size() : std::size_t{1};
  };
  forEachConvTestedInstance(circuit, [&](const SPICEdev* device, DEVinstance* instance) {
    if (!instance->ext)
      return;
    DEVinstanceRare& rare = instance->ext->ensureRare();
    if (!rare.convFailRecord)
      rare.convFailRecord = new ConvFailRecord;
    ConvFailRecord& record = *rare.convFailRecord;
    if (record.baseIndex != -1)
      return;
    const std::size_t count = internalNames(device, instance);
    record.baseIndex = static_cast<std::int32_t>(data.items.size());
    for (std::size_t k = 0; k < count; ++k) {
      YString name(instance->name);
      if (count > 1 && k < names.size() && names[k] && *names[k]) {
        name += "#";
        name += names[k];
      }
      data.items.push_back(YRef<ConvTestItem>::make(name, ConvItemDeviceNode));
    }
  });
}

// Items and history entries for the instances whose devices reported a
// failure from their loads during the iteration.
void recordDeviceFailures(Circuit* circuit, NIConvData& data, int statIteration, const IterConvTestData& iteration) {
  forEachConvTestedInstance(circuit, [&](const SPICEdev*, DEVinstance* instance) {
    const DEVinstanceRare* rare = instance->ext ? instance->ext->rare() : nullptr;
    ConvFailRecord* record = rare ? rare->convFailRecord : nullptr;
    if (!record || record->iterationCount != statIteration || record->kind == 0)
      return;
    if (record->baseIndex == -1) {
      record->baseIndex = static_cast<std::int32_t>(data.items.size());
      data.items.push_back(YRef<ConvTestItem>::make(YString(instance->name), ConvItemDeviceNode));
    }
    CompactConvergenceData entry;
    entry.convIteration = iteration.convIteration;
    entry.loadFailure = true;
    data.items[static_cast<std::size_t>(record->baseIndex)]->history.add(entry);
    iteration.nonConvergedItems->push_back(record->baseIndex);
  });
}

void addHistory(Circuit* circuit, NIConvData& data, int counter, int statIteration, int converged, ItemList list) {
  IterConvTestData record;
  record.convIteration = counter;
  record.statIteration = statIteration;
  record.converged = converged;
  record.time = circuit->time;
  record.timeStep = circuit->timeStep;
  record.nonConvergedItems = std::move(list);
  data.history.add(record);
  recordDeviceFailures(circuit, data, statIteration, data.history.newest());
}

void appendDeviceTraces(NIConvData& data, const YList<ConvTraceEntry>& traces, int counter, YVector<std::int32_t>& list) {
  for (const ConvTraceEntry& trace : traces) {
    if (trace.index < 0 || static_cast<std::size_t>(trace.index) >= data.items.size())
      continue;
    CompactConvergenceData entry;
    entry.convIteration = counter;
    entry.newValue = trace.values[1];
    entry.delta = trace.values[2];
    entry.tol = trace.values[3];
    entry.failed = !(std::fabs(entry.delta) <= entry.tol);
    data.items[static_cast<std::size_t>(trace.index)]->history.add(entry);
    if (entry.failed)
      list.push_back(trace.index);
  }
}

// Moves a step longer than dv to dv + dv² ln(step / dv), in 80-bit.
void compressStep(Real80& next, Real80 previous, double dv, double a, double b) {
  if (next > previous + dv)
    next = previous + a * std::log(static_cast<double>(next - previous)) + b;
  else if (next < previous - dv)
    next = previous - a * std::log(static_cast<double>(previous - next)) - b;
}

// What equation i's relative tolerance scales: the larger of its old and new
// values, or its peak over the run times the point tolerance where that is larger.
// The larger of a and b as std::max gives it (a when they are unordered),
// taken by value: the reference std::max returns kept both in memory.
inline double larger(double a, double b) { return a < b ? b : a; }

inline double toleranceReference(double oldValue, double newValue, const float* peaks, double pointTol, int i) {
  const double reference = larger(std::fabs(oldValue), std::fabs(newValue));
  return peaks ? larger(reference, pointTol * static_cast<double>(peaks[i])) : reference;
}

// The node test without increments, diagnostics or recorded errors. The new
// values go to double into newValues, equation i's at i - 1.
struct PlainNodeTest {
  const Real80* rhs;
  const Real80* solution;
  double* newValues;
  const std::uint8_t* tested;
  const double* absTolerance;
  const float* peaks;
  double pointTol;
  double relTol;
};

// Whether equation i fails the plain test with its new and old values taken
// to double.
inline bool failsPlainTest(const PlainNodeTest& t, int i, double newValue, double oldValue) {
  const double delta = std::fabs(newValue - oldValue);
  const double tol = t.relTol * toleranceReference(oldValue, newValue, t.peaks, t.pointTol, i) + t.absTolerance[i];
  return delta > tol || std::isnan(newValue) || std::isnan(oldValue);
}

// The plain test of the two equations from i, as failsPlainTest forms it
// lane by lane; lane k of the result is all ones when equation i + k fails.
// larger(a, b) is maxpd(b, a), which gives its second operand unless the
// first is greater, and a pair is unordered when either value is not a number.
template <bool Peaks>
inline __m128d failsPlainTest2(const PlainNodeTest& t, int i, __m128d newValue, __m128d oldValue) {
  const __m128d noSign = _mm_castsi128_pd(_mm_set1_epi64x(INT64_MAX));
  const __m128d delta = _mm_and_pd(_mm_sub_pd(newValue, oldValue), noSign);
  __m128d reference = _mm_max_pd(_mm_and_pd(newValue, noSign), _mm_and_pd(oldValue, noSign));
  if constexpr (Peaks) {
    const __m128 peaks = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(t.peaks + i)));
    reference = _mm_max_pd(_mm_mul_pd(_mm_set1_pd(t.pointTol), _mm_cvtps_pd(peaks)), reference);
  }
  const __m128d tol = _mm_add_pd(_mm_mul_pd(_mm_set1_pd(t.relTol), reference), _mm_loadu_pd(t.absTolerance + i));
  return _mm_or_pd(_mm_cmpgt_pd(delta, tol), _mm_cmpunord_pd(newValue, oldValue));
}

// Equations are tested a block at a time. Their values are first taken to
// double, the new ones into the test's newValues and the old ones into an
// array, since the 80-bit unit hands a value to the vector unit only through
// memory; the test then runs two equations at once over the arrays, untested
// equations alike, their failures gathered in one mask, and only a block with
// a failure is looked through for the first tested one.
constexpr int kPlainTestBlock = 64;

// The exponents, less one, of the nonzero normal 80-bit values below
// double's normal range lie below this.
constexpr unsigned kTinyExponents = narrow_detail::kDoubleNormalExponent - 1;

inline bool oneBelowDoubleNormal(const Real80& value) {
  return (real80SignExponent(value) & 0x7fffu) - 1u < kTinyExponents;
}

// The same for two cells at once: their sign-and-exponent words are taken
// into the 16-bit lanes 0 and 4 of one vector, where a lane whose exponent,
// less one, is below kTinyExponents becomes all ones (a zero exponent wraps
// to 0xffff). The other lanes hold the cells' padding, which at worst takes
// a block the exact way when it need not.
inline __m128i pairBelowDoubleNormal(const Real80* cells) {
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells));
  const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells + 1));
  const __m128i lessOne = _mm_sub_epi16(_mm_and_si128(_mm_unpackhi_epi64(low, high), _mm_set1_epi16(0x7fff)),
                                        _mm_set1_epi16(1));
  return _mm_cmpeq_epi16(_mm_subs_epu16(lessOne, _mm_set1_epi16(kTinyExponents - 1)), _mm_setzero_si128());
}

// Whether some of the count new and old values from `first` is a nonzero
// normal 80-bit value below double's normal range, read from their
// exponents: the x87 unit would take an assist to narrow it. Every other
// value it narrows to the bits narrowStoredToDouble gives, and without an
// assist but for an 80-bit subnormal, which no solution holds in practice.
bool someBelowDoubleNormal(const PlainNodeTest& t, int first, int count) {
  const Real80* rhs = t.rhs + first;
  const Real80* solution = t.solution + first;
  __m128i below = _mm_setzero_si128();
  int k = 0;
#pragma GCC unroll 4
  for (; k + 1 < count; k += 2)
    below = _mm_or_si128(below, _mm_or_si128(pairBelowDoubleNormal(rhs + k), pairBelowDoubleNormal(solution + k)));
  if (k < count && (oneBelowDoubleNormal(rhs[k]) || oneBelowDoubleNormal(solution[k])))
    return true;
  return _mm_movemask_epi8(below) != 0;
}

template <bool Peaks>
int firstPlainFailureIn(const PlainNodeTest& t, int from, int n) {
  alignas(16) double oldValues[kPlainTestBlock];
  alignas(16) double blockValues[kPlainTestBlock];
  for (int first = from; first <= n; first += kPlainTestBlock) {
    const int count = std::min(kPlainTestBlock, n + 1 - first);
    double* const newValues = t.newValues ? t.newValues + (first - 1) : blockValues;
    if (someBelowDoubleNormal(t, first, count)) {
#pragma GCC unroll 4
      for (int k = 0; k < count; ++k) {
        newValues[k] = narrowStoredToDouble(t.rhs[first + k]);
        oldValues[k] = narrowStoredToDouble(t.solution[first + k]);
      }
    } else {
#pragma GCC unroll 4
      for (int k = 0; k < count; ++k) {
        newValues[k] = static_cast<double>(t.rhs[first + k]);
        oldValues[k] = static_cast<double>(t.solution[first + k]);
      }
    }
    __m128d failed = _mm_setzero_pd();
    int k = 0;
    for (; k + 1 < count; k += 2)
      failed = _mm_or_pd(failed,
                         failsPlainTest2<Peaks>(t, first + k, _mm_loadu_pd(newValues + k), _mm_load_pd(oldValues + k)));
    bool anyFailed = _mm_movemask_pd(failed) != 0;
    if (k < count)
      anyFailed = anyFailed || failsPlainTest(t, first + k, newValues[k], oldValues[k]);
    if (!anyFailed)
      continue;
    for (k = 0; k < count; ++k)
      if (t.tested[first + k] && failsPlainTest(t, first + k, newValues[k], oldValues[k]))
        return first + k;
  }
  return n + 1;
}

// The first tested equation from `from` to n whose new value fails the plain
// test, or n + 1; a failing equation is then taken through the full test.
// Kept out of line, where the caller's live values do not crowd its registers.
[[gnu::noinline]] int firstPlainFailure(const PlainNodeTest& t, int from, int n) {
  return t.peaks ? firstPlainFailureIn<true>(t, from, n) : firstPlainFailureIn<false>(t, from, n);
}

} // namespace

bool CKTconvReportEnabled(Circuit* circuit) {
  const OptionBlock& options = *circuit->optionBlock;
  return options.advConvReport != 0 || options.convDiag > 0;
}

int NIconvergenceTest(Circuit* circuit, bool final, LoadMode& loadMode, int statIteration, bool quad) {
  const OptionBlock& options = *circuit->optionBlock;
  const bool report = CKTconvReportEnabled(circuit);
  const bool timed = options.acct != 0;
  const double started = NIelapsedSeconds(timed);
  const double dv = options.dv;
  const double a = dv > 0 ? dv * dv : 0.0;
  const double b = dv > 0 ? dv * (1.0 - dv * std::log(dv)) : 0.0;
  const bool incremental = options.enableIncrementalIteration != 0;

  NIConvData& data = *CKTlocalData<NIConvData>(circuit);
  data.passedValuesOf = nullptr;
  if (data.nodes.size() == 0) {
    indexNodes(circuit, data);
    if (report) {
      data.items.resize(data.nodes.size());
      for (std::size_t i = 0; i < data.nodes.size(); ++i) {
        CKTnode* node = data.nodes[i];
        if (node && node->convIndex == -1)
          node->convIndex = static_cast<std::int32_t>(i);
        data.items[i] = YRef<ConvTestItem>::make(YString(node ? node->name : ""), ConvItemCircuitNode);
      }
      addDeviceConvItems(circuit, data);
    }
  }

  ItemList failedItems = report ? YRef<YVector<std::int32_t>>::make() : ItemList();
  const int counter = ++data.iterationCounter;
  const double relTol = final ? options.reltol : options.reltol * options.reltolmin;
  const int n = circuit->solver->getSize(circuit->matrix);
  Real80* rhs = circuit->rhs;
  Real80* solution = circuit->solution;
  int notConverged = 0;
  refreshNodeSettings(circuit, data, n);
  const std::size_t equations = static_cast<std::size_t>(n) + 1;
  // Points of a transient or a DC sweep follow one another: there the test
  // keeps its values for the peak pass of each point; a run of one point (a
  // large circuit's operating point) holds no copy of its solution.
  if ((loadMode.mode == 2 || loadMode.mode == 5) && data.passedValues.size() != equations)
    data.passedValues.resize(equations);
  double* const passedValues = data.passedValues.size() == equations ? data.passedValues.data() : nullptr;
  const std::uint8_t* tested = data.tested.data();
  const double* absTolerance = data.absTolerance.data();
  auto nodeOf = [&data](int i) {
    return static_cast<std::size_t>(i) < data.nodes.size() ? data.nodes[static_cast<std::size_t>(i)] : nullptr;
  };

  // Loop-invariant settings in locals: the stores into rhs below would
  // otherwise make the compiler read them again for every node.
  const double pointTol = options.pointTol;
  const float* peaks = pointTol > 0 ? circuit->peakMagnitude : nullptr;
  double* convTolerance = options.outputConvInfo ? circuit->convTolerance : nullptr;
  double* convError = convTolerance ? circuit->convError : nullptr;
  const bool quadErrors = quad && circuit->rhsQuad;
  const bool stopAtFirstFailure = dv <= 0 && !report;
  const bool plain = !incremental && !report && !convError;
  const PlainNodeTest plainTest{rhs, solution, passedValues, tested, absTolerance, peaks, pointTol, relTol};

  for (int i = 1; i <= n; ++i) {
    if (plain) {
      i = firstPlainFailure(plainTest, i, n);
      if (i > n)
        break;
    }
    if (!tested[i])
      continue;
    const double newValue = static_cast<double>(incremental ? rhs[i] + solution[i] : rhs[i]);
    const double oldValue = static_cast<double>(solution[i]);
    const double delta = incremental ? std::fabs(static_cast<double>(rhs[i])) : std::fabs(newValue - oldValue);
    const double reference = toleranceReference(oldValue, newValue, peaks, pointTol, i);
    const double tol = relTol * reference + absTolerance[i];

    if (convError) {
      convTolerance[i] = tol;
      if (quadErrors)
        convError[i] = static_cast<double>(
            incremental ? fabsq(circuit->rhsQuad[i]) : fabsq(circuit->rhsQuad[i] - circuit->solutionQuad[i]));
      else
        convError[i] = static_cast<double>(incremental ? std::fabs(rhs[i]) : std::fabs(rhs[i] - solution[i]));
    }

    // A conversion to double keeps a value that is not a number one, so the
    // doubles tell it without reading the 80-bit values again.
    const bool rhsNan = std::isnan(incremental ? delta : newValue);
    const bool converged = !(delta > tol) && !rhsNan && !std::isnan(oldValue);
    if (report) {
      CompactConvergenceData entry;
      entry.convIteration = counter;
      entry.newValue = newValue;
      entry.delta = static_cast<double>(incremental ? rhs[i] : rhs[i] - solution[i]);
      entry.tol = tol;
      entry.failed = !converged;
      CKTnode* node = nodeOf(i);
      if (node && node->convIndex >= 0) {
        if (entry.failed)
          failedItems->push_back(node->convIndex);
        data.items[static_cast<std::size_t>(node->convIndex)]->history.add(entry);
      }
    }
    if (converged)
      continue;
    if (dv > 0)
      compressStep(rhs[i], solution[i], dv, a, b);
    notConverged = 1;
    CKTnode* failedNode = nodeOf(i);
    if (final && failedNode) {
      const double values[4] = {0.0, tol, delta, reference};
      CKTrecordConvFail(circuit, &failedNode->ensureRare().convFailureRecord, values, 0);
    } else if (stopAtFirstFailure) {
      break;
    }
  }

  // The plain test stops at its first failure, so without one it has taken
  // every new value to double.
  if (plain && !notConverged && passedValues)
    data.passedValuesOf = rhs;

  YList<ConvTraceEntry> traces;
  ConvTestReport deviceReport{final, report, report ? counter : -1, report ? &traces : nullptr};
  if (final || report)
    notConverged = CKTconvTest(circuit, &deviceReport, loadMode) != 0 || notConverged;
  else if (!notConverged)
    notConverged = CKTconvTest(circuit, &deviceReport, loadMode) != 0;
  if (report)
    appendDeviceTraces(data, traces, counter, *failedItems);

  if (options.qpTestMode && !circuit->inPseudoTransient && !notConverged && !final)
    notConverged = 1;
  if (timed && circuit->statistics)
    circuit->statistics->convTestTime += NIelapsedSeconds(true) - started;
  if (report)
    addHistory(circuit, data, counter, statIteration, !notConverged, failedItems);
  return notConverged;
}

int NIrecordFinalIteration(Circuit* circuit, int statIteration, int converged) {
  NIConvData& data = *CKTlocalData<NIConvData>(circuit);
  const int counter = ++data.iterationCounter;
  addHistory(circuit, data, counter, statIteration, converged, YRef<YVector<std::int32_t>>::make());
  return 0;
}

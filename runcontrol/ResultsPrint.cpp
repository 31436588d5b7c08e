// Printing an analysis's results into the list file.
#include "runcontrol/ResultsPrint.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "kernel/AnalysisJob.h"
#include "kernel/Circuit.h"
#include "runcontrol/JobParams.h"
#include "runcontrol/ListFile.h"
#include "runcontrol/Simulation.h"
#include "reader/deck/Deck.h"
#include "platform/support/BoxedText.h"
#include "platform/results/ResultStore.h"
#include "platform/results/VectorExpression.h"

namespace {

// Null while no front end has registered a printer; printSimulationResults then prints here.
std::atomic<RemoteResultsPrinter> remotePrinter{nullptr};

// Tries up to five times: twice at once, then three more times after a second's wait each, so a
// file that stays unopenable costs about three seconds before null comes back.
std::FILE* openForAppend(const YString& path) {
  std::FILE* file = std::fopen(path.c_str(), "a");
  for (int attempt = 0; !file && attempt < 4; ++attempt) {
    if (attempt > 0)
      std::this_thread::sleep_for(std::chrono::seconds(1));
    file = std::fopen(path.c_str(), "a");
  }
  return file;
}

// The value at `x` between the points of a rising reference.
double interpolateAt(const std::vector<double>& xs, const std::vector<double>& ys, double x) {
  if (xs.empty() || ys.size() < xs.size())
    return 0.0;
  // Starts at 1 so that hi - 1 always exists. With xs 0, 1, 3, ys 0, 10, 30 and x = 2, hi stops at
  // 2, t is 0.5 and the result is 20. An x past the last point, or a single point, gives the last
  // y.
  std::size_t hi = 1;
  while (hi < xs.size() && xs[hi] < x)
    ++hi;
  if (hi >= xs.size())
    return ys[xs.size() - 1];
  const double span = xs[hi] - xs[hi - 1];
  // The span is zero only when the first two sweep values are equal and x does not exceed them;
  // taking t as 1 avoids the division and picks the second point.
  const double t = span > 0.0 ? (x - xs[hi - 1]) / span : 1.0;
  return ys[hi - 1] + t * (ys[hi] - ys[hi - 1]);
}

// One table column. A column with exactly one value counts as a constant in rangeColumns.
struct Column {
  YString label;
  std::vector<double> values;
};

void writeTable(std::FILE* file, const std::vector<Column>& columns, int digits) {
  const int precision = digits > 0 ? digits : 6;
  // Room beyond the digits for sign, point, exponent and a separating blank: -1.23457e-05 takes 12
  // of the 14 characters at precision 6. A longer label widens every column, since all share one
  // width.
  std::size_t width = static_cast<std::size_t>(precision) + 8;
  std::size_t rows = 0;
  for (const Column& column : columns) {
    width = std::max(width, column.label.length() + 2);
    rows = std::max(rows, column.values.size());
  }
  for (const Column& column : columns)
    std::fprintf(file, "%-*s", static_cast<int>(width), column.label.c_str());
  std::fputs("\n", file);
  for (std::size_t row = 0; row < rows; ++row) {
    for (const Column& column : columns) {
      const double value = row < column.values.size() ? column.values[row] : 0.0;
      std::fprintf(file, "%-*.*g", static_cast<int>(width), precision, value);
    }
    std::fputs("\n", file);
  }
}

// Half-open: the point at `end` belongs to the next range.
struct PointRange {
  std::size_t begin = 0;
  std::size_t end = 0;
  YString title; // the step's label; empty for a run of one step
};

// The points of each step of a multi-step group, in order; one range
// without a title for a group of one step.
std::vector<PointRange> pointRanges(const ResultGroup& group, std::size_t points) {
  // The untitled entry at 0 covers any points before the first division. With divisions at 0 and
  // 51 and 101 points, the starts are 0, 0 and 51; the untitled range comes out empty and is
  // dropped, leaving 0 to 51 and 51 to 101.
  std::vector<PointRange> starts{{0, 0, YString()}};
  if (group.divisions.size() > 1)
    for (const StoredDivision& division : group.divisions) {
      const DivisionData& d = division.data;
      // Clamped so that a division starting past the last point gives an empty range instead of
      // one outside the columns.
      starts.push_back({std::min(division.firstPoint, points), 0,
                        d.label.isEmpty() ? vec_ComposeDivisionString(d.name, d.value, d.physType) : d.label});
    }
  std::vector<PointRange> ranges;
  for (std::size_t i = 0; i < starts.size(); ++i) {
    starts[i].end = i + 1 < starts.size() ? starts[i + 1].begin : points;
    // Dropping empty ranges also lets rangeColumns take the first and last sweep value without a
    // check.
    if (starts[i].end > starts[i].begin)
      ranges.push_back(starts[i]);
  }
  return ranges;
}

// The most rows of a table at even steps: a print interval far below the
// run's span would otherwise take more memory than there is.
constexpr double kMaxEvenRows = 1e7;

// The columns' values over one range; a constant fills every row. With
// interpolation the sweep column becomes the even steps from the range's
// first sweep value and the others their values there; where those steps are
// too many, the table keeps the computed points and says so in `file`.
std::vector<Column> rangeColumns(const std::vector<Column>& columns, const PointRange& range, bool hasSweep,
                                 const PrintSimulationResults& request, std::FILE* file) {
  std::vector<Column> out;
  for (const Column& column : columns) {
    Column part{column.label, {}};
    for (std::size_t k = range.begin; k < range.end; ++k)
      part.values.push_back(column.values.size() == 1 ? column.values[0]
                            : k < column.values.size() ? column.values[k]
                                                       : 0.0);
    out.push_back(std::move(part));
  }
  if (!hasSweep || !request.interpolate || request.interval <= 0.0)
    return out;
  // A copy, because the sweep column is overwritten with the grid while the old sweep values are
  // still needed to interpolate the others.
  const std::vector<double> xs = out.front().values;
  const double rows = (xs.back() - xs.front()) / request.interval;
  // Written as a negated comparison so that a row count that is not a number is refused too.
  if (!(rows <= kMaxEvenRows)) {
    std::fprintf(file, "Printing every %g from %g to %g takes %.3g rows, more than %.0f: the computed points are listed\n",
                 request.interval, xs.front(), xs.back(), rows, kMaxEvenRows);
    return out;
  }
  std::vector<double> grid;
  // Each step is computed from the start, not added to the last one, so rounding does not build
  // up; the small tolerance keeps the end point. From 0 to 1 at 0.25 this gives five rows.
  for (double at = xs.front(); at <= xs.back() * (1 + 1e-12); at = xs.front() + request.interval * grid.size())
    grid.push_back(at);
  out.front().values = grid;
  for (std::size_t c = 1; c < out.size(); ++c) {
    std::vector<double> even;
    for (double at : grid)
      even.push_back(interpolateAt(xs, out[c].values, at));
    out[c].values = std::move(even);
  }
  return out;
}

} // namespace

bool getResultsPrintSpec(const Simulation& simulation, ResultsPrintSpec& spec) {
  CircuitDescription* circ = simulation.circuitDescription();
  const JOB* job = circ ? circ->circuit()->currentJob : nullptr;
  if (!job)
    return false;
  // Without a descriptor the three fields keep their earlier values, and the call still succeeds.
  if (const AnalysisDescriptor* descriptor = analysisDescriptor(job->analysisIndex)) {
    spec.analysisKind = descriptor->kind;
    spec.analysisName = descriptor->description;
    spec.parameterCount = descriptor->numParms;
  }
  spec.groupName = job->groupName ? YString(job->groupName) : YString();
  spec.jobKind = job->resultGroupType;
  return true;
}

PrintSimulationResults::PrintSimulationResults(const ResultsPrintSpec& printSpec, const YString& listFilePath,
                                               const Simulation& simulation)
    : spec(printSpec), listFile(listFilePath), analysisCard(simulation.deck().getAnalysisCardText()) {
  CircuitDescription* circ = simulation.circuitDescription();
  double option = 0.0;
  if (circ && circ->getRealOption("Width", option))
    width = static_cast<int>(option);
  if (circ && circ->getRealOption("numdgt", option))
    digits = static_cast<int>(option);
  const int kind = spec.jobKind;
  // Returning here leaves the mode at Nothing, so printResults does not even open the list file;
  // the same holds when no print values were requested.
  if (kind < 2 || kind > 7 || kind == 6 || !circ)
    return;
  circ->getPrintValues(spec.analysisKind, printValues);
  if (printValues.empty())
    return;
  mode = Tabulated;
  TranRange range;
  // Only a transient gets even steps. If its range cannot be read, interpolation stays off and the
  // computed points are listed.
  if (kind == 4 && readTranRange(range, circ->circuit()) == 0) {
    if (range.tstepReadback != 0.0) {
      // Limited before the cast, since converting a double beyond the int range is undefined. A
      // range of 0 to 10 with step 0.5 gives 20.
      pointCount = static_cast<int>(
          std::min((range.tstop - range.tstart) / range.tstepReadback, static_cast<double>(INT_MAX)));
      interval = range.tstepReadback;
    } else {
      // Without a print step the stop time is cut into 50 intervals: a stop time of 1 gives steps
      // of 0.02.
      pointCount = 50;
      interval = range.tstop / 50;
    }
    interpolate = !circ->getBoolOption("Noraw");
  }
}

bool printResults(const PrintSimulationResults& request) {
  if (request.mode != PrintSimulationResults::Tabulated)
    return true;
  std::FILE* file = openForAppend(request.listFile);
  if (!file)
    return false;
  // The form feed starts a new page in the list file.
  std::fputs("\f\n", file);
  const YString header("Analysis card: \"" + request.analysisCard.str() + "\"");
  // The box grows with a long header: up to 72 characters it stays at 80, and 100 characters make
  // it 107.
  const int width = header.length() <= 72 ? 80 : static_cast<int>(header.length()) + 7;
  sp_PrintBoxEdge(file, width);
  sp_PrintSides(file, width);
  sp_PrintLineCentred(file, "Tabulated Vectors", width);
  sp_PrintSides(file, width);
  sp_PrintLineCentred(file, header.c_str(), width);
  sp_PrintSides(file, width);
  sp_PrintBoxEdge(file, width);

  // With no such group, each print value below reports that it cannot be evaluated and no table
  // follows.
  const ResultGroup* group = vec_FindGroup(request.spec.groupName);
  std::vector<Column> columns;
  const int reference = group ? group->referenceVector() : -1;
  // Every vector the table reads is gathered in one pass over the group's
  // blocks, which may lie in its data file.
  std::optional<VectorValueCache> cache;
  if (group) {
    cache.emplace(*group);
    std::vector<int> indexes;
    if (reference >= 0)
      indexes.push_back(reference);
    for (const PrintValue& value : request.printValues)
      vec_ExpressionVectors(*group, value.expression, indexes);
    cache->gather(indexes);
  }
  if (reference >= 0) {
    // The sweep's values are real, also where the group keeps them complex.
    const YString xName(group->vectorName(static_cast<std::size_t>(reference)));
    std::vector<double> sweep, xs;
    bool complex = false;
    vec_EvaluateVector(*cache, xName, sweep, &complex);
    // Complex values lie as real and imaginary pairs, so a step of 2 picks the real parts: 1, 0,
    // 2, 0 becomes 1, 2.
    for (std::size_t k = 0; k < sweep.size(); k += complex ? 2 : 1)
      xs.push_back(sweep[k]);
    columns.push_back({xName, xs});
  }
  for (const PrintValue& value : request.printValues) {
    VectorValue result;
    // The group is tested first because the cache is empty without one. A failed expression costs
    // only its own line; the others are still tabulated.
    if (!group || !vec_EvaluateExpression(*cache, value.expression, result)) {
      std::fprintf(file, "Cannot evaluate %s\n", value.expression.c_str());
      continue;
    }
    // A complex value takes two columns: its real and its imaginary part.
    std::vector<double> parts[2];
    for (const std::complex<double>& v : result.values) {
      parts[0].push_back(v.real());
      parts[1].push_back(v.imag());
    }
    if (result.isComplex) {
      columns.push_back({YString("Re(" + value.name.str() + ")"), parts[0]});
      columns.push_back({YString("Im(" + value.name.str() + ")"), parts[1]});
    } else {
      columns.push_back({value.name, parts[0]});
    }
  }
  // The sweep column alone makes no table. Passing this test also means that the group exists,
  // which the loop below relies on.
  if (columns.size() > (reference >= 0 ? 1u : 0u)) {
    std::size_t points = 0;
    for (const Column& column : columns)
      points = std::max(points, column.values.size());
    // Each step of a multi-step run is a table of its own under its label.
    for (const PointRange& range : pointRanges(*group, points)) {
      if (!range.title.isEmpty())
        std::fprintf(file, "\n%s\n", range.title.c_str());
      writeTable(file, rangeColumns(columns, range, reference >= 0, request, file), request.digits);
    }
  }
  return closeListFile(file);
}

bool printSimulationResults(const Simulation& simulation, const YString& listFilePath) {
  ResultsPrintSpec spec;
  // Having nothing to print counts as success, so only a failed write here gives false.
  if (!getResultsPrintSpec(simulation, spec) || spec.groupName.isEmpty() || spec.groupName.equalsNoCase("none"))
    return true;
  const PrintSimulationResults request(spec, listFilePath, simulation);
  if (!simulation.request().local)
    if (const RemoteResultsPrinter printer = remotePrinter.load()) {
      // The printer returns nothing, so a remote print is reported as successful.
      printer(request);
      return true;
    }
  return printResults(request);
}

RemoteResultsPrinterRegistration::RemoteResultsPrinterRegistration(RemoteResultsPrinter printer)
    : previous_(remotePrinter.exchange(printer)) {}

// Puts back the printer found at construction, so nested registrations must end in reverse order.
RemoteResultsPrinterRegistration::~RemoteResultsPrinterRegistration() { remotePrinter.store(previous_); }

// Printing an analysis's results into the list file.
#include "runcontrol/ResultsPrint.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "kernel/AnalysisJob.h"
#include "kernel/Circuit.h"
#include "runcontrol/JobParams.h"
#include "runcontrol/ListFile.h"
#include "runcontrol/Simulation.h"
#include "reader/deck/Deck.h"
#include "platform/kelvar/BoxedText.h"
#include "platform/ostrel/ResultStore.h"

namespace {

std::atomic<RemoteResultsPrinter> remotePrinter{nullptr};

std::FILE* openForAppend(const YString& path) {
  std::FILE* file = std::fopen(path.c_str(), "a");
  for (int attempt = 0; !file && attempt < 4; ++attempt) {
    if (attempt > 0)
      std::this_thread::sleep_for(std::chrono::seconds(1));
    file = std::fopen(path.c_str(), "a");
  }
  return file;
}

// A print expression names a vector of the group: "name", or "V(name)" for
// a node voltage and "I(name)" for the current into a device's first terminal.
YString vectorNameOf(const YString& expression, const ResultGroup& group) {
  const std::string text = expression.str();
  if (group.findVector(expression) >= 0 || group.findItem(expression))
    return expression;
  if (text.size() > 3 && text[1] == '(' && text.back() == ')') {
    const std::string inner = text.substr(2, text.size() - 3);
    if (text[0] == 'v' || text[0] == 'V')
      return YString(inner);
    if (text[0] == 'i' || text[0] == 'I')
      return YString(inner + (group.findVector(YString(inner + "#p")) >= 0 || group.findItem(YString(inner + "#p"))
                                  ? "#p"
                                  : ""));
  }
  return expression;
}

// The value at `x` between the points of a rising reference.
double interpolateAt(const std::vector<double>& xs, const std::vector<double>& ys, double x) {
  if (xs.empty() || ys.size() < xs.size())
    return 0.0;
  std::size_t hi = 1;
  while (hi < xs.size() && xs[hi] < x)
    ++hi;
  if (hi >= xs.size())
    return ys[xs.size() - 1];
  const double span = xs[hi] - xs[hi - 1];
  const double t = span > 0.0 ? (x - xs[hi - 1]) / span : 1.0;
  return ys[hi - 1] + t * (ys[hi] - ys[hi - 1]);
}

struct Column {
  YString label;
  std::vector<double> values;
};

void writeTable(std::FILE* file, const std::vector<Column>& columns, int digits) {
  const int precision = digits > 0 ? digits : 6;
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

} // namespace

bool getResultsPrintSpec(const Simulation& simulation, ResultsPrintSpec& spec) {
  CircuitDescription* circ = simulation.circuitDescription();
  const JOB* job = circ ? circ->circuit()->currentJob : nullptr;
  if (!job)
    return false;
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
  if (kind < 2 || kind > 7 || kind == 6 || !circ)
    return;
  circ->getPrintValues(spec.analysisKind, printValues);
  if (printValues.empty())
    return;
  mode = Tabulated;
  TranRange range;
  if (kind == 4 && readTranRange(range, circ->circuit()) == 0) {
    if (range.tstepReadback != 0.0) {
      pointCount = static_cast<int>((range.tstop - range.tstart) / range.tstepReadback);
      interval = range.tstepReadback;
    } else {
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
    return true;
  std::fputs("\f\n", file);
  const YString header("Analysis card: \"" + request.analysisCard.str() + "\"");
  const int width = header.length() <= 72 ? 80 : static_cast<int>(header.length()) + 7;
  sp_PrintBoxEdge(file, width);
  sp_PrintSides(file, width);
  sp_PrintLineCentred(file, "Tabulated Vectors", width);
  sp_PrintSides(file, width);
  sp_PrintLineCentred(file, header.c_str(), width);
  sp_PrintSides(file, width);
  sp_PrintBoxEdge(file, width);

  const ResultGroup* group = vec_FindGroup(request.spec.groupName);
  std::vector<Column> columns;
  std::vector<double> xs;
  const int reference = group ? group->referenceVector() : -1;
  if (reference >= 0) {
    const StoredVector& x = group->vectors[static_cast<std::size_t>(reference)];
    xs = group->vectorValues(reference);
    std::vector<double> grid = xs;
    if (request.interpolate && request.interval > 0.0 && !xs.empty()) {
      grid.clear();
      for (double at = xs.front(); at <= xs.back() * (1 + 1e-12); at = xs.front() + request.interval * grid.size())
        grid.push_back(at);
    }
    columns.push_back({x.name, grid});
  }
  for (const PrintValue& value : request.printValues) {
    std::vector<double> values;
    bool complex = false;
    if (!group || !vec_EvaluateVector(*group, vectorNameOf(value.expression, *group), values, &complex) || complex) {
      std::fprintf(file, "Cannot evaluate %s\n", value.expression.c_str());
      continue;
    }
    if (reference >= 0 && request.interpolate && request.interval > 0.0) {
      std::vector<double> even;
      for (double at : columns.front().values)
        even.push_back(interpolateAt(xs, values, at));
      values = even;
    }
    columns.push_back({value.name, values});
  }
  if (columns.size() > (reference >= 0 ? 1u : 0u))
    writeTable(file, columns, request.digits);
  return closeListFile(file);
}

bool printSimulationResults(const Simulation& simulation, const YString& listFilePath) {
  ResultsPrintSpec spec;
  if (!getResultsPrintSpec(simulation, spec) || spec.groupName.isEmpty() || spec.groupName.equalsNoCase("none"))
    return true;
  const PrintSimulationResults request(spec, listFilePath, simulation);
  if (!simulation.request().local)
    if (const RemoteResultsPrinter printer = remotePrinter.load()) {
      printer(request);
      return true;
    }
  return printResults(request);
}

RemoteResultsPrinterRegistration::RemoteResultsPrinterRegistration(RemoteResultsPrinter printer)
    : previous_(remotePrinter.exchange(printer)) {}

RemoteResultsPrinterRegistration::~RemoteResultsPrinterRegistration() { remotePrinter.store(previous_); }

// The convergence-failure reports: every node with a record in list order,
// then every instance with one in device-type, model and instance order.
#include "analysis/reports/ConvergenceReports.h"

#include <string>
#include <string_view>

#include "kernel/CKTnode.h"
#include "kernel/Circuit.h"
#include "kernel/CircuitStatistics.h"
#include "loadservices/SimEventLog.h"
#include "kernel/device/DEVinstance.h"
#include "kernel/device/DEVmodel.h"
#include "platform/support/BoxedText.h"
#include "platform/support/EngFormat.h"

namespace {

// Turns the convergence-failure records of nodes and instances into a text table, a boxed report
// and a list of entries. All three walk the circuit through forEachRecord and differ in what they
// do with each RecordedItem. The table takes every record and marks the final ones, while the box
// and the list keep only records that isFinalPoint accepts. A record has two sets of four numbers,
// a time followed by required tolerance, actual tolerance and absolute value.
constexpr int kGminStage = 2;
constexpr int kSourceStage = 3;
constexpr int kBoxWidth = 80;
constexpr int kNameWidth = 25;
constexpr int kValueWidth = 13;

// Borrows the record and the name from the circuit, so it must not outlive the node or instance it
// came from.
struct RecordedItem {
  const ConvFailRecord* record;
  const char* name;
  int kind; // 0 node, 1 instance
};

template <class Visit>
void forEachRecord(Circuit* circuit, Visit&& visit) {
  for (CKTnode* node = circuit->nodeList; node; node = node->next)
    if (const ConvFailRecord* record = node->rareFields().convFailureRecord)
      visit(RecordedItem{record, node->name, 0});
  for (int type = 0; type < circuit->numDeviceTypes; ++type)
    for (DEVmodel* model = circuit->modelLists[type]; model; model = model->next)
      for (DEVinstance* instance = model->instances; instance; instance = instance->next)
        if (const DEVinstanceRare* rare = instance->ext ? instance->ext->rare() : nullptr; rare && rare->convFailRecord)
          visit(RecordedItem{rare->convFailRecord, instance->name, 1});
}

bool inStepping(const ConvFailRecord& record) {
  return record.opStage == kGminStage || record.opStage == kSourceStage;
}

// During stepping the record holds the step count where the time would be.
bool firstAttemptIsFinal(const Circuit* circuit, const ConvFailRecord& record) {
  // Both comparisons are exact. With stepCount 12, a stepping record is final only if firstSet[0]
  // is 12.0.
  if (inStepping(record))
    return record.firstSet[0] == static_cast<double>(circuit->statistics->stepCount);
  return circuit->attemptTime == record.firstSet[0];
}

// The second set counts only outside stepping, where its first number can be compared with the
// attempt time.
bool isFinalPoint(const Circuit* circuit, const ConvFailRecord& record) {
  return firstAttemptIsFinal(circuit, record) ||
         (!inStepping(record) && circuit->attemptTime == record.secondSet[0]);
}

// Eight significant digits and the closing semicolon, so 0.0015 becomes "0.0015;". The longest
// such text fits well within the 40 characters.
std::string number(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.*g;", 8, value);
  return text;
}

} // namespace

void CKTgetConvergenceInfo(Circuit* circuit, YList<YString>& out) {
  bool any = false;
  forEachRecord(circuit, [&](const RecordedItem& item) {
    const ConvFailRecord& r = *item.record;
    std::string row = item.kind == 0 ? "node;" : "dev;";
    row += item.name;
    row += ";" + std::to_string(r.count) + ";";
    for (double v : r.firstSet)
      row += number(v);
    for (double v : r.secondSet)
      row += number(v);
    row += isFinalPoint(circuit, r) ? "final;" : ";";
    row += analysisTypeTag(r.analysisType);
    row += analysisTypeTag(r.reason);
    row += opStageTag(r.opStage);
    row += r.kind != 0 ? "numeric" : "conv";
    // Rows go in at the head, so the list ends up in reverse order of the walk: nodes A and B and
    // device M give M, B, A. The column header must therefore be added last to come first.
    out.addHead(YString(std::move(row)));
    any = true;
  });
  if (any)
    out.addHead("type;name;count;time (first step);required tol;actual tol;absolute val;time (cut back "
                "step);required tol; actual tol;absolute val;final?;top analysis;current analysis;op "
                "mode;numeric/conv");
}

void CKTwriteConvergenceReport(Circuit* circuit, std::FILE* file) {
  if (!file)
    return;
  std::fputs("\f\n", file);
  sp_PrintBoxedText(file, "Convergence info", kBoxWidth);
  std::fputs("\nDevice/node name          Req. tol     Act. tol     Abs. value\n\n", file);
  bool any = false;
  forEachRecord(circuit, [&](const RecordedItem& item) {
    const ConvFailRecord& r = *item.record;
    if (!isFinalPoint(circuit, r))
      return;
    const std::string name = std::string(item.kind == 0 ? "Node: " : "Dev: ") + item.name;
    std::string_view rest = name;
    // Relies on sp_FormatName taking the part it has formatted off the front of rest; a long name
    // runs over several lines and the values follow its last piece.
    while (!rest.empty()) {
      std::fputs(sp_FormatName(rest, kNameWidth, '.').c_str(), file);
      if (!rest.empty())
        std::fputs("\n", file);
    }
    // Shows the attempt that matched the final point, the first one if both did. Index 0 is the
    // time, so the three columns start at 1.
    const double* values = firstAttemptIsFinal(circuit, r) ? r.firstSet : r.secondSet;
    std::fputs(" ", file);
    for (int k = 1; k <= 3; ++k)
      std::fputs(sp_FormatReal(values[k], kValueWidth, false).c_str(), file);
    std::fputs("\n", file);
    any = true;
  });
  std::fputs(any ? "\n" : "No convergence data available\n", file);
}

void CKTlistFinalConvFailures(Circuit* circuit, YVector<YRef<ConvFailEntry>>& out) {
  forEachRecord(circuit, [&](const RecordedItem& item) {
    const ConvFailRecord& r = *item.record;
    // Nodes that failed during gmin or source stepping are left out, while instances are kept if
    // their step is the final one.
    if ((item.kind == 0 && inStepping(r)) || !isFinalPoint(circuit, r))
      return;
    YRef<ConvFailEntry> entry = YRef<ConvFailEntry>::make();
    entry->kind = item.kind;
    entry->name = item.name;
    entry->numeric = r.kind != 0;
    out.push_back(entry);
  });
}

// The digital signal source "d_source": outputs driven from a vector file
// of times and values. The source calls itself one time resolution before
// each of the file's times and gives the change that resolution as
// intrinsic delay, so the change lands at the file's time plus the delay of
// the node's load.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "codemodels/CodeModelServices.h"
#include "eventdriven/EventStateServices.h"
#include "eventdriven/models/DigitalModelTables.h"
#include "eventdriven/models/ModelInputFiles.h"
#include "eventdriven/models/VectorFileReader.h"
#include "kernel/CktErrorList.h"
#include "platform/support/UserInputFile.h"

namespace {

enum Param { kInputFile, kTimeRes, kOutFamily, kOutRes, kMinSink, kMaxSource, kOutResPos, kOutResNeg };
constexpr char kFileWhat[] = "digital source input file";

// The file's rows in the instance's static block: the header, the times,
// then the output codes (4 bits, four to a word).
struct DSourceTable {
  int rows, outWidth;
  double* times;
  std::uint16_t* codes;
};

// What follows the event history: the next row to apply and the time the
// source calls itself for it.
struct DSourceProgress {
  int index;
  double due;
};

bool placeTable(MIFinstance* instance, const VectorFileTable& read) {
  const std::size_t rows = static_cast<std::size_t>(read.rows());
  const std::size_t words = read.codes.size() / 4 + 1;
  const std::size_t bytes = sizeof(DSourceTable) + sizeof(double) * rows + sizeof(std::uint16_t) * words;
  if (bytes > static_cast<std::size_t>(std::numeric_limits<int>::max()))
    return false;
  char* block = static_cast<char*>(cm_static_alloc_func(instance, static_cast<int>(bytes)));
  if (!block)
    return false;
  DSourceTable* t = reinterpret_cast<DSourceTable*>(block);
  t->rows = read.rows();
  t->outWidth = read.outWidth;
  t->times = reinterpret_cast<double*>(block + sizeof(DSourceTable));
  t->codes = reinterpret_cast<std::uint16_t*>(t->times + rows);
  std::copy(read.times.begin(), read.times.end(), t->times);
  for (std::size_t e = 0; e < read.codes.size(); ++e)
    t->codes[e / 4] |= static_cast<std::uint16_t>(read.codes[e] << (4 * (e % 4)));
  return true;
}

void dSourceRowOutput(const DSourceTable& t, int output, int row, DigitalValue* value) {
  const std::size_t e = static_cast<std::size_t>(row) * static_cast<std::size_t>(t.outWidth) + output;
  const int code = (t.codes[e / 4] >> (4 * (e % 4))) & 15;
  if (code > 11)
    return;
  value->state = code % 3;
  value->strength = code / 3;
}

// The first call: the table from the file. False (reported) without one.
bool initialise(Circuit* circuit, Mif_Private_t* call) {
  const MIFparamData& file = *call->param[kInputFile];
  if (file.isNull || !file.element[0].stringValue) {
    devif_Error(circuit, "No file name specified for digital source '%s'", call->instanceName);
    return false;
  }
  const char* name = file.element[0].stringValue;
  UserInputFile in(name, kFileWhat);
  if (!in.file()) {
    devif_Error(circuit, "Cannot open file '%s' for digital source '%s': %s", name, call->instanceName,
                in.cause().c_str());
    return false;
  }
  VectorFileTable read;
  std::string detail;
  const bool ok = readVectorFile(in.file(), call->conn[0]->size, &read, &detail);
  if (in.overLimit()) {
    devif_Error(circuit, "Cannot read file '%s' for digital source '%s': %s", name, call->instanceName,
                in.cause().c_str());
    return false;
  }
  if (!ok) {
    devif_Error(circuit, "Bad format for digital source input file '%s'\n%s", name, detail.c_str());
    return false;
  }
  if (!placeTable(call->instance, read)) {
    devif_Error(circuit, "The table of file '%s' is too large for digital source '%s'", name, call->instanceName);
    return false;
  }
  cm_event_alloc_func(call->instance, 0, sizeof(DSourceProgress));
  *static_cast<DSourceProgress*>(cm_event_get_ptr_func(call->instance, 0, 0)) = DSourceProgress{0, 0.0};
  return true;
}

void leaveOutputs(Mif_Private_t* call) {
  for (const auto& port : call->conn[0]->port)
    port->changed = false;
}

void applyRow(Mif_Private_t* call, const DSourceTable& t, int row, double intrinsicDelay) {
  MIFconnection& out = *call->conn[0];
  const double minSink = realParam(call, kMinSink), maxSource = realParam(call, kMaxSource);
  for (int k = 0; k < out.size; ++k) {
    MIFport& port = *out.port[static_cast<std::size_t>(k)];
    dSourceRowOutput(t, k, row, port.eventOutput);
    port.eventOutput->state = driveChecked(port.eventOutput->state, port, minSink, maxSource);
    port.intrinsicDelay = intrinsicDelay;
  }
}

// Queues the call for the next row: one resolution before its time, or,
// where that is not after the present time (a first time within the
// resolution of the start, rows closer than the resolution), halfway
// between now and the row's time.
void queueNext(Mif_Private_t* call, const DSourceTable& t, DSourceProgress& p, double now) {
  if (p.index >= t.rows)
    return;
  const double at = t.times[p.index], early = at - realParam(call, kTimeRes);
  p.due = early > now ? early : now + (at - now) / 2;
  cm_event_queue_func(call->instance, p.due, nullptr);
}

void dSource(Circuit* circuit, Mif_Private_t* call) {
  if (call->init && !initialise(circuit, call)) {
    leaveOutputs(call);
    return;
  }
  const DSourceTable* t = static_cast<const DSourceTable*>(cm_static_get_ptr_func(call->instance));
  auto* p = static_cast<DSourceProgress*>(cm_event_get_ptr_func(call->instance, 0, 0));
  if (!t || !p || p->index >= t->rows) {
    leaveOutputs(call);
    return;
  }
  if (call->time == 0.0) {
    // Rows from the start on (time 0, or a time before it) set the
    // operating point; the last of them holds.
    p->index = 0;
    if (!(t->times[0] <= 0.0))
      leaveOutputs(call);
    while (p->index < t->rows && t->times[p->index] <= 0.0)
      applyRow(call, *t, p->index++, 0.0);
    queueNext(call, *t, *p, 0.0);
    return;
  }
  const double tolerance = std::max(1e-18, p->due * 1e-12);
  if (std::fabs(call->time - p->due) < tolerance) {
    applyRow(call, *t, p->index, t->times[p->index] - p->due);
    ++p->index;
    queueNext(call, *t, *p, call->time);
    return;
  }
  leaveOutputs(call);
  if (p->due > call->time)
    cm_event_queue_func(call->instance, p->due, nullptr);
}

const MIFconnInfo kConnections[] = {
    {"out", "output", MIF_OUT, MIF_DIGITAL, "d", 1, kDigitalTypes, kDigitalTypeNames, true, false, 0, false, 0,
     false}};

const DigitalParamTables kParams{{"input_file", MIF_STRING, 0, nullptr, "digital input vector filename"},
                                 {"time_res", MIF_REAL, 1e-10, nullptr, "Time resolution"},
                                 digital_row::kOutFamily,
                                 digital_row::kOutRes,
                                 digital_row::kMinSink,
                                 digital_row::kMaxSource,
                                 digital_row::kOutResPos,
                                 digital_row::kOutResNeg};

FileReadingModel<kInputFile, kFileWhat> dSourceModel(dSource, "d_source", "digital signal source", kParams,
                                                     kConnections, 1);

} // namespace

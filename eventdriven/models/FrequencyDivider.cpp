// The frequency divider: counts rising input edges from 1 to the divide
// factor and drives its output high for the first high_cycles counts of
// each cycle, low for the rest.
#include <cstdint>

#include "eventdriven/EventStateServices.h"
#include "eventdriven/models/DigitalModelTables.h"
#include "kernel/CktErrorList.h"

namespace {

// The values index the parameters of a call, so their order has to match the sixteen rows of
// kParams below; a new parameter goes into both at the same position.
enum Param { kDivFactor, kHighCycles, kICount, kRise, kFall, kFreqInLoad, kFamily, kInFamily, kOutFamily, kOutRes,
             kMinSink, kMaxSource, kSinkCurrent, kSourceCurrent, kOutResPos, kOutResNeg };
enum Tag { kInputTag, kOutputTag, kCountTag };

// Time point 0 is the slot of the current event, 1 that of the event before it. The tag has to be
// one allocated in the first call.
int* tagSlot(MIFinstance* instance, int tag, int timepoint) {
  return static_cast<int*>(cm_event_get_ptr_func(instance, tag, timepoint));
}

// The counting needs a divide factor of at least 1 and a count of at least 0;
// other values are refused on the first call.
bool refused(Circuit* circuit, Mif_Private_t* call, int factor) {
  // Both tests run on every call but report only on the first, so a refused instance gives its
  // messages once and then stays quiet.
  const bool badFactor = factor < 1, badCount = intParam(call, kICount) < 0;
  if (call->init && badFactor)
    devif_Error(circuit, "Instance '%s': div_factor %g truncates to no divide factor from 1 to 2147483647",
                call->instanceName, realParam(call, kDivFactor));
  if (call->init && badCount)
    devif_Error(circuit, "Instance '%s': i_count %d is negative", call->instanceName, intParam(call, kICount));
  return badFactor || badCount;
}

void dFdiv(Circuit* circuit, Mif_Private_t* call) {
  MIFinstance* instance = call->instance;
  MIFport& in = portOf(call, 0);
  MIFport& out = portOf(call, 1);
  if (call->init) {
    for (int tag : {kInputTag, kOutputTag, kCountTag})
      cm_event_alloc_func(instance, tag, sizeof(std::int32_t));
    in.inputLoad = realParam(call, kFreqInLoad);
    in.sourceCurrent = realParam(call, kSourceCurrent);
    in.sinkCurrent = realParam(call, kSinkCurrent);
  }
  // Set ahead of the refusal test, so the port has a strength on every path.
  out.eventOutput->strength = STRENGTH_S;
  // Truncated toward zero; a factor beyond the integers counts as refused.
  const double factor = realParam(call, kDivFactor);
  // The range is tested before the cast because converting a double outside the int range is
  // undefined. 2.9 gives 2, while 0.5, 3e9 and a NaN give 0, which refused() rejects.
  const int n = factor >= 1.0 && factor < 2147483648.0 ? static_cast<int>(factor) : 0;
  if (refused(circuit, call, n)) {
    out.changed = false;
    return;
  }
  const double highCycles = realParam(call, kHighCycles);
  int* count = tagSlot(instance, kCountTag, 0);
  int* outputNow = tagSlot(instance, kOutputTag, 0);
  int* inputNow = tagSlot(instance, kInputTag, 0);
  double delay = 0.0;
  // With a factor of 4 an i_count of 6 starts at 6 % 4 = 2, and an i_count of 4 starts at 0. The
  // input state also goes into the previous slot, so an input that is already high here is not
  // taken for an edge.
  if (call->time == 0.0) {
    const int initial = intParam(call, kICount);
    *count = initial < n ? initial : initial % n;
    *outputNow = *tagSlot(instance, kOutputTag, 1) =
        1 <= *count && static_cast<double>(*count) <= highCycles ? STATE_1 : STATE_0;
    *inputNow = *tagSlot(instance, kInputTag, 1) = in.eventInput->state;
  } else {
    *inputNow = in.eventInput->state;
    // Any change to STATE_1 counts, from an unknown state as well as from low.
    const bool risingEdge = *inputNow == STATE_1 && *inputNow != *tagSlot(instance, kInputTag, 1);
    if (!risingEdge) {
      out.changed = false;
      return;
    }
    const int previous = *tagSlot(instance, kCountTag, 1);
    // A full cycle and a start at 0 both lead to count 1, where the output goes high.
    if (previous == n || previous == 0) {
      *count = 1;
      *outputNow = STATE_1;
      delay = realParam(call, kRise);
    } else {
      *count = previous + 1;
      // The output falls only on the first count past the high ones. With a factor of 4 and
      // high_cycles of 2 it rises at count 1 and falls at 3; counts 2 and 4 are stored but post no
      // change.
      if (static_cast<double>(*count) != highCycles + 1.0) {
        out.changed = false;
        return;
      }
      *outputNow = STATE_0;
      delay = realParam(call, kFall);
    }
  }
  // The state returned by driveChecked, not the one asked for, goes to both the event slot and the
  // port, so the two agree.
  const int v = driveChecked(*outputNow, out, realParam(call, kMinSink), realParam(call, kMaxSource));
  *outputNow = v;
  out.eventOutput->state = v;
  if (call->analysisType == MIF_TRAN)
    out.intrinsicDelay = delay;
}

// The order fixes the indexes given to portOf: 0 is the input, 1 the output.
const MIFconnInfo kConnections[] = {digitalConnection("freq_in", "frequency input", MIF_IN),
                                    digitalConnection("freq_out", "frequency output", MIF_OUT)};

const DigitalParamTables kParams{
    {"div_factor", MIF_REAL, 2, nullptr, "divide factor"},
    {"high_cycles", MIF_REAL, 1, nullptr, "number of high clock cycles"},
    {"i_count", MIF_INTEGER, 0, nullptr, "output initial count value"},
    digital_row::kRiseDelay,
    digital_row::kFallDelay,
    {"freq_in_load", MIF_REAL, 1e-12, nullptr, "freq_in load value (F)"},
    digital_row::kFamily,
    digital_row::kInFamily,
    digital_row::kOutFamily,
    digital_row::kOutRes,
    digital_row::kMinSink,
    digital_row::kMaxSource,
    digital_row::kSinkCurrent,
    digital_row::kSourceCurrent,
    digital_row::kOutResPos,
    digital_row::kOutResNeg};

DigitalModel dFdivModel(dFdiv, "d_fdiv", "digital frequency divider", kParams, kConnections, 2);

} // namespace

// The digital-to-analogue converter: an n-bit input word (offset binary, or
// two's complement) sets an analogue output level, which the output reaches
// along a straight ramp of output_slew_time from its present value.
#include <cstdint>

#include "codemodels/CodeModelPorts.h"
#include "codemodels/CodeModelServices.h"
#include "eventdriven/EventStateServices.h"
#include "eventdriven/models/DigitalConnectionRows.h"

namespace {

// Turns an input word into a straight line in time that the analogue side evaluates. Event calls
// (callKind 1) build the word, and a changed word replaces the line in the instance's DacState;
// the other calls only read that line, so the two kinds share no more than this one event slot.
// Break points are set where a new line starts and where its ramp ends. The slot is allocated on
// the init call, before it is first fetched.
enum Param { kOffset, kRange, kTwosComplement, kSlewTime, kInFamily, kInputLoad, kSinkCurrent, kSourceCurrent };

// The last word and the output's line: slope x t + intercept, held at target
// once reached.
struct DacState {
  // Holds the word's 32 bits; it is cast back to unsigned wherever it is compared or shifted.
  std::int32_t code;
  // A slope of 0 means the output rests at target, whatever intercept is.
  double slope, intercept, target;
};

double rampAt(const DacState& s, double time) {
  // The sign of the slope tells on which side the target is passed. With slope 1e8, intercept 0
  // and target 1, 5 ns gives 0.5, while 20 ns would give 2 and is held at 1.
  const double v = s.slope * time + s.intercept;
  if ((s.slope > 0 && v > s.target) || (s.slope < 0 && v < s.target) || s.slope == 0)
    return s.target;
  return v;
}

int inverse(int state) { return state == STATE_0 ? STATE_1 : state == STATE_1 ? STATE_0 : STATE_U; }

// The input word, most significant port first; an unknown bit keeps its
// value in the previous word.
std::uint32_t wordOf(const Mif_Private_t* call, std::uint32_t previous) {
  // Port n - 1 is the top bit. Inverting it turns two's complement into offset binary: for 3 bits,
  // 100 (-4) becomes 0 and 011 (3) becomes 7. The previous word was stored after this inversion,
  // so a bit kept from it needs none.
  const int n = call->conn[0]->size;
  std::uint32_t word = 0;
  for (int k = n - 1; k >= 0; --k) {
    int s = inputState(call, 0, k);
    if (k == n - 1 && boolParam(call, kTwosComplement))
      s = inverse(s);
    const std::uint32_t bit = s == STATE_1 ? 1u : s == STATE_0 ? 0u : (previous >> k) & 1u;
    word = (word << 1) | bit;
  }
  return word;
}

void eventCall(Circuit* circuit, Mif_Private_t* call, DacState& now, const DacState& before) {
  const std::uint32_t word = wordOf(call, static_cast<std::uint32_t>(before.code));
  now.code = static_cast<std::int32_t>(word);
  // An unchanged word must not restart a ramp under way. At time zero the level is set regardless,
  // as there is no earlier line to keep.
  if (word == static_cast<std::uint32_t>(before.code) && call->time != 0.0)
    return;
  const int n = call->conn[0]->size;
  // With 8 bits, range 1 and offset 0, word 0 gives -0.5, 128 gives 0 and 255 gives about 0.496.
  // The 64-bit shift is needed because n can be 32.
  const double level =
      (static_cast<double>(word) / static_cast<double>(std::uint64_t{1} << n) - 0.5) * realParam(call, kRange) +
      realParam(call, kOffset);
  // The operating point jumps to the level, as does a transient without a
  // slew time; otherwise the output ramps to it.
  const double slew = realParam(call, kSlewTime);
  if (call->analysisType != MIF_TRAN || !(slew > 0)) {
    now = DacState{now.code, 0.0, level, level};
    if (call->analysisType == MIF_TRAN && call->time != 0.0)
      cm_analog_set_break_func(circuit, call->instance, 1, call->time, false, 0.0);
    return;
  }
  // Must be read from the old line before the slope is overwritten, so that the output has no
  // jump. Going from 0 to 1 at 20 ns with a slew of 10 ns gives slope 1e8 and intercept -2,
  // reaching 1 at 30 ns. The slew time is the length of the whole ramp, whatever the step.
  const double present = rampAt(now, call->time);
  now.slope = (level - present) / slew;
  now.intercept = present - now.slope * call->time;
  now.target = level;
  if (call->time != 0.0)
    cm_analog_set_break_func(circuit, call->instance, 1, call->time, false, slew / 10);
}

// T is the number type of the analogue output only; the stored line is in double for each of them.
template <class T> void daConverter(Circuit* circuit, Mif_Private_t* call) {
  if (call->allocateStates)
    return;
  MIFinstance* instance = call->instance;
  if (call->init) {
    cm_event_alloc_func(instance, 0, sizeof(DacState));
    for (const auto& port : call->conn[0]->port) {
      port->inputLoad = realParam(call, kInputLoad);
      port->sourceCurrent = realParam(call, kSourceCurrent);
      port->sinkCurrent = realParam(call, kSinkCurrent);
    }
  }
  auto* now = static_cast<DacState*>(cm_event_get_ptr_func(instance, 0, 0));
  const auto* before = static_cast<const DacState*>(cm_event_get_ptr_func(instance, 0, 1));
  if (!now)
    return;
  if (call->callKind == 1) {
    eventCall(circuit, call, *now, *before);
    return;
  }
  double v = 0.0;
  // DC has no time axis to ramp along, so it takes the level itself.
  if (call->analysisType == MIF_DC) {
    v = now->target;
  } else if (call->analysisType == MIF_TRAN) {
    v = rampAt(*now, call->time);
    // While the ramp runs, its end is asked for as a break point, so that the corner is not
    // stepped over. The slope test also keeps the division below from dividing by zero.
    if (v != now->target && now->slope != 0) {
      const double end = (now->target - now->intercept) / now->slope;
      if (end > call->time)
        cm_analog_set_break_func(circuit, instance, 0, end, true, 0.0);
    }
  } else {
    return;
  }
  cmSetOutput<T>(portOf(call, 1), static_cast<T>(v * cm_pta_ramp_factor_func(circuit)));
}

const std::int32_t kAnalogTypes[] = {MIF_VOLTAGE, MIF_DIFF_VOLTAGE, MIF_CURRENT, MIF_DIFF_CURRENT};
const char* const kAnalogTypeNames[] = {"v", "vd", "i", "id"};
// The limit of 32 ports is the width of the word that wordOf builds.
const MIFconnInfo kConnections[] = {
    digitalBusConnection("digital_in", "digital input word", MIF_IN, 1, 32),
    {"analog_out", "analog output", MIF_OUT, MIF_VOLTAGE, "v", 4, kAnalogTypes, kAnalogTypeNames, false, false, 0,
     false, 0, false}};

// Rows in the order of enum Param.
const DigitalParamTables kParams{{"output_offset", MIF_REAL, 0, nullptr, "Offset voltage"},
                                 {"output_range", MIF_REAL, 1, nullptr, "Output range"},
                                 {"twos_complement", MIF_BOOLEAN, 0, nullptr, "Use 2's complement input"},
                                 {"output_slew_time", MIF_REAL, 1e-8, nullptr, "Output slew time"},
                                 digital_row::kInFamily,
                                 {"input_load", MIF_REAL, 1e-12, nullptr, "Input load"},
                                 digital_row::kSinkCurrent,
                                 digital_row::kSourceCurrent};

// One instance of the converter for each number type.
DigitalModel daConverterModel({daConverter<double>, daConverter<Real80>, daConverter<Quad>}, "da_converter",
                              "digital-to-analog converter", kParams, kConnections, 2);

} // namespace

// The analogue-to-digital converter: samples its analogue input at each
// rising clock edge that follows the last accepted one by more than
// min_clock, drives the n-bit code (offset binary, or two's complement)
// convert_time later, and drops data_valid with the new word for
// data_valid_delay.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "codemodels/CodeModelPorts.h"
#include "codemodels/CodeModelServices.h"
#include "eventdriven/EventStateServices.h"
#include "eventdriven/models/DigitalConnectionRows.h"

namespace {

// Passes each conversion back and forth between event calls and analogue calls. An accepted clock
// edge, seen in an event call, records its time and sets a breakpoint; the next analogue call
// samples the input and queues an event for the conversion end. That event outputs the code, drops
// data_valid and queues a last event that raises it again. Edge times and the last word are kept
// in the event state, the sample in the circuit's state vectors, and each side reads what the
// other wrote. The steps recognise their own event by comparing times exactly.
enum Connection { kAnalogIn, kClockIn, kDataOut, kDataValid };
enum Param { kOffset, kRange, kTwosComplement, kConvertTime, kMinClock, kDataValidDelay, kInFamily, kOutFamily,
             kFamily, kInputLoad, kOutRes, kMinSink, kMaxSource, kSinkCurrent, kSourceCurrent, kOutResPos,
             kOutResNeg };

// Follows the event history.
struct AdcEventState {
  // The clock level at this event call; the earlier copy is compared with it to find an edge.
  std::int32_t clock;
  // The last code as a signed number, before the top bit is inverted for offset binary.
  std::int32_t word;
  double lastEdge;
  double dataValidTime;
};

// Kept in the circuit's state vectors.
struct AdcSample {
  double sample;
  // The time of the event that outputs the code. It must stay the very value that was queued,
  // since eventCall tests it for equality.
  double conversionEnd;
  double sampleTime;
};

AdcSample* sampleState(Circuit* circuit, MIFinstance* instance, int history) {
  return static_cast<AdcSample*>(cm_analog_state_get_ptr_func(circuit, instance, 0, history));
}

// The first analogue load at or after an accepted edge takes the sample and
// asks for the event call that outputs its code.
void analogueCall(Circuit* circuit, Mif_Private_t* call, double v, const AdcEventState& events) {
  if (call->analysisType != MIF_TRAN)
    return;
  AdcSample& s = *sampleState(circuit, call->instance, 0);
  // Sampling sets sampleTime to a time no earlier than the edge, so this holds once per accepted
  // edge and repeated loads do not sample again.
  if (!(events.lastEdge <= call->time && events.lastEdge > s.sampleTime))
    return;
  s.sampleTime = call->time;
  s.sample = v;
  // Only min_clock is waited here; eventCall adds the rest of convert_time as output delay. With
  // the defaults, an edge at 1 us ends at 1.5 us and the data follow 0.5 us later, plus the load
  // delay.
  s.conversionEnd = events.lastEdge + realParam(call, kMinClock);
  // The event has to lie ahead of the current time, even when min_clock is zero or the sample came
  // late.
  if (!(s.conversionEnd > call->time))
    s.conversionEnd = call->time + 1e-12;
  cm_event_queue_func(call->instance, s.conversionEnd, nullptr);
}

// The code of a sample: the input span offset .. offset + range over the
// signed codes of n bits, clamped and rounded down.
std::int64_t codeOf(double sample, double offset, double range, int n) {
  const double full = std::ldexp(1.0, n), half = std::ldexp(1.0, n - 1);
  // With 8 bits, offset 0 and range 1, a sample of 0.25 gives 64, while 0.75 gives 192 and is
  // clamped to 127.
  const double scaled = (sample - offset) / range * full;
  // A zero range at the offset itself has no code: it reads as 0.
  const double x = std::isnan(scaled) ? 0.0 : std::clamp(scaled, -half, half - 1);
  return static_cast<std::int64_t>(std::floor(x));
}

void eventCall(Circuit* circuit, Mif_Private_t* call, AdcEventState& now, const AdcEventState& before) {
  MIFconnection& data = *call->conn[kDataOut];
  MIFport& valid = portOf(call, kDataValid);
  const int n = data.size;
  const bool twos = boolParam(call, kTwosComplement);
  now.clock = inputState(call, kClockIn);
  // Code 0 is driven at the start. In offset binary that is a set top bit with the others clear,
  // which agrees with the stored word of 0.
  if (call->time == 0.0) {
    now.word = 0;
    for (int i = 0; i < n; ++i)
      writeOutput(*data.port[static_cast<std::size_t>(i)], i == n - 1 && !twos ? STATE_1 : STATE_0, STRENGTH_S);
    writeOutput(valid, STATE_0, STRENGTH_S);
    return;
  }
  const double minClock = realParam(call, kMinClock), outRes = realParam(call, kOutRes);
  const double convertRest = realParam(call, kConvertTime) - minClock;
  // When convert_time is shorter than min_clock, a tiny positive delay stands in for the negative
  // rest.
  const double e = convertRest < 0 ? 1e-12 : convertRest;
  // Any change to high counts as an edge, including one from unknown. An edge exactly min_clock
  // after the last accepted one is ignored.
  if (now.clock == STATE_1 && now.clock != before.clock && call->time > now.lastEdge + minClock) {
    // Makes the transient stop at the edge, so that the analogue input is sampled there and not at
    // some later time point.
    cm_analog_set_break_func(circuit, call->instance, 1, call->time, true, 0.0);
    now.lastEdge = call->time;
  }
  if (call->time == now.dataValidTime) {
    writeOutput(valid, STATE_1, STRENGTH_S);
    // The same delay as for the drop, so data_valid stays low for data_valid_delay: with the
    // defaults and an edge at 1 us, from 2.0 to 2.1 us, both shifted by the load delay.
    valid.outputDelay = outRes * valid.totalLoad + e;
  } else {
    valid.changed = false;
  }
  const AdcSample& s = *sampleState(circuit, call->instance, 0);
  // Clock events and the data_valid event also arrive here; they must leave the data outputs
  // alone.
  if (call->time != s.conversionEnd) {
    for (const auto& port : data.port)
      port->changed = false;
    return;
  }
  const std::int64_t code = codeOf(s.sample, realParam(call, kOffset), realParam(call, kRange), n);
  // Widened through a signed type, so that the bits of a negative word line up with those of the
  // new code.
  const auto previous = static_cast<std::uint64_t>(static_cast<std::int64_t>(now.word));
  now.word = static_cast<std::int32_t>(code);
  const auto bits = static_cast<std::uint64_t>(code);
  const double minSink = realParam(call, kMinSink), maxSource = realParam(call, kMaxSource);
  for (int i = 0; i < n; ++i) {
    MIFport& port = *data.port[static_cast<std::size_t>(i)];
    const int bit = static_cast<int>((bits >> i) & 1u);
    int state = driveChecked(bit, port, minSink, maxSource);
    // Offset binary is two's complement with the top bit inverted: the 8-bit code 64 goes out as
    // 192. An unknown state has no inverse and stays.
    if (i == n - 1 && !twos && state != STATE_U)
      state = state == STATE_1 ? STATE_0 : STATE_1;
    writeOutput(port, state, STRENGTH_S);
    port.outputDelay = outRes * port.totalLoad + e;
    // Raw bits are compared on both sides, so the inversion does not matter. Going from 64 to 65
    // marks bit 0 alone as changed.
    port.changed = bit != static_cast<int>((previous >> i) & 1u);
  }
  writeOutput(valid, STATE_0, STRENGTH_S);
  // Must come after the data_valid step above, which may have cleared the flag in this same call.
  valid.changed = true;
  valid.outputDelay = e + outRes * valid.totalLoad;
  now.dataValidTime = call->time + realParam(call, kDataValidDelay);
  cm_event_queue_func(call->instance, now.dataValidTime, nullptr);
}

template <class T> void adConverter(Circuit* circuit, Mif_Private_t* call) {
  MIFinstance* instance = call->instance;
  if (call->allocateStates) {
    cm_analog_state_alloc_func(instance, 0, sizeof(AdcSample), sizeof(double));
    return;
  }
  if (call->init) {
    cm_event_alloc_func(instance, 0, sizeof(AdcEventState));
    auto* fresh = static_cast<AdcEventState*>(cm_event_get_ptr_func(instance, 0, 0));
    // Starting one min_clock before zero lets the first edge after time zero pass the spacing
    // test.
    if (fresh)
      *fresh = AdcEventState{0, 0, -realParam(call, kMinClock), 0.0};
    if (AdcSample* s = sampleState(circuit, instance, 0))
      *s = AdcSample{};
    MIFport& clock = portOf(call, kClockIn);
    clock.inputLoad = realParam(call, kInputLoad);
    clock.sourceCurrent = realParam(call, kSourceCurrent);
    clock.sinkCurrent = realParam(call, kSinkCurrent);
  }
  auto* now = static_cast<AdcEventState*>(cm_event_get_ptr_func(instance, 0, 0));
  const auto* before = static_cast<const AdcEventState*>(cm_event_get_ptr_func(instance, 0, 1));
  if (!now)
    return;
  // Event calls do not read the analogue port; analogue calls read it in T and go on in double.
  if (call->callKind == 1)
    eventCall(circuit, call, *now, *before);
  else
    analogueCall(circuit, call, static_cast<double>(cmInput<T>(portOf(call, kAnalogIn))), *now);
}

const std::int32_t kAnalogTypes[] = {MIF_VOLTAGE, MIF_DIFF_VOLTAGE, MIF_CURRENT, MIF_DIFF_CURRENT};
const char* const kAnalogTypeNames[] = {"v", "vd", "i", "id"};
// The rows follow enum Connection. The limit of 32 data bits keeps each code within the 32-bit
// word of the event state.
const MIFconnInfo kConnections[] = {
    {"analog_in", "analog input", MIF_IN, MIF_VOLTAGE, "v", 4, kAnalogTypes, kAnalogTypeNames, false, false, 0, false,
     0, false},
    digitalConnection("clock_in", "Clock input", MIF_IN),
    digitalBusConnection("data_out", "Data output", MIF_OUT, 1, 32),
    digitalConnection("data_valid", "Data valid output", MIF_OUT)};

// The rows must keep the order of enum Param, whose values index them.
const DigitalParamTables kParams{{"input_offset", MIF_REAL, 0, nullptr, "Offset voltage"},
                                 {"input_range", MIF_REAL, 1, nullptr, "Input signal range"},
                                 {"twos_complement", MIF_BOOLEAN, 0, nullptr, "Use 2's complement output"},
                                 {"convert_time", MIF_REAL, 1e-6, nullptr, "Total conversion time"},
                                 {"min_clock", MIF_REAL, 5e-7, nullptr, "Min clock period"},
                                 {"data_valid_delay", MIF_REAL, 1e-7, nullptr, "data valid inactive time"},
                                 digital_row::kInFamily,
                                 digital_row::kOutFamily,
                                 digital_row::kFamily,
                                 {"input_load", MIF_REAL, 1e-12, nullptr, "Input load"},
                                 digital_row::kOutRes,
                                 digital_row::kMinSink,
                                 digital_row::kMaxSource,
                                 digital_row::kSinkCurrent,
                                 digital_row::kSourceCurrent,
                                 digital_row::kOutResPos,
                                 digital_row::kOutResNeg};

DigitalModel adConverterModel({adConverter<double>, adConverter<Real80>, adConverter<Quad>}, "ad_converter",
                              "analog-to-digital converter", kParams, kConnections, 4);

} // namespace

// The flip-flops (d, toggle, jk, set-reset; loaded on a rising clock edge)
// and the latches (d, set-reset; following their data while enabled): one
// skeleton with asynchronous set and reset that take priority, the delay of
// the input that caused a change plus a rise or fall delay, and a drive
// check of each output against the loads of its own node.
#include <cstdint>

#include "eventdriven/EventStateServices.h"
#include "eventdriven/models/DigitalConnectionRows.h"

namespace {

// Computes the next state of a storage element and drives it, with its inverse, on two outputs.
// Each model has a small wrapper that hands its Member to storageElement, where all the work is
// done. That function stores the inputs in event slots, finds what changed since the previous
// evaluation, and lets set and reset decide first, then the clock or enable, then a latch's data.
// The result is stored as the new state on every path, and drive is called only when the outputs
// have to be given a value.
enum class Trigger { D, Toggle, JK, SR };

// Where a member differs from the skeleton.
struct Member {
  // Selects the rule in triggered that gives the next state.
  Trigger trigger;
  bool latch;      // level-sensitive enable instead of a clock edge
  // Also the position of the trigger connection, since the data inputs come first. At most 2, the
  // size of the data array in storageElement.
  int numData;     // data inputs ahead of the trigger input
  bool openC;      // an open_c parameter after out_res (stored, not read)
  bool wholeDelay; // its delays are whole: the engine adds no load-dependent part
};

// Parameter positions; a latch has its data delay ahead of the shared rows.
struct ParamIndex {
  // The order of these fields is that of the initialiser in of().
  int dataDelay, triggerDelay, setDelay, resetDelay, ic, rise, fall, dataLoad, triggerLoad, setLoad, resetLoad,
      minSink, maxSource, sinkCurrent, sourceCurrent;
  static ParamIndex of(const Member& m) {
    // p is the shift from a latch's extra first row, q adds the one from open_c. The set-reset
    // flip-flop has p = 0 and q = 1, so its minSink is at 15; a latch has p = 1 and q = 1 and gets
    // 15 as well. For a flip-flop dataDelay and triggerDelay are both 0, but only a latch reads
    // dataDelay.
    const int p = m.latch ? 1 : 0;
    const int q = p + (m.openC ? 1 : 0);
    return {0, p, 1 + p, 2 + p, 3 + p, 4 + p, 5 + p, 6 + p, 7 + p, 8 + p, 9 + p, 14 + q, 15 + q, 16 + q, 17 + q};
  }
};

// An unknown stays unknown, so both outputs are then unknown together.
int inverse(int state) { return state == STATE_0 ? STATE_1 : state == STATE_1 ? STATE_0 : STATE_U; }

// Timepoint 0 is the present evaluation, 1 the previous one.
int* tagSlot(MIFinstance* instance, int tag, int timepoint) {
  return static_cast<int*>(cm_event_get_ptr_func(instance, tag, timepoint));
}

// An input's state at this evaluation and at the previous one.
struct Sampled {
  int now, before;
  bool changed() const { return now != before; }
};

// Stores the input's state under its tag; an unconnected input is a
// constant 0.
Sampled sample(Mif_Private_t* call, int connection, int tag) {
  // Writing both slots for an unconnected input makes sure that it never shows a change.
  int* now = tagSlot(call->instance, tag, 0);
  int* before = tagSlot(call->instance, tag, 1);
  if (call->conn[connection]->isNull)
    *now = *before = STATE_0;
  else
    *now = inputState(call, connection);
  return {*now, *before};
}

// Next states by (a x 3 + b) x 3 + old, for the inputs (j, k) or (s, r).
constexpr char kJkTable[] = "01U000""0UU111""10U1UU""U1UU0UUUU";
// Differs from the table above where a is 1 and b is 1 or unknown, and where a is unknown and b is
// 1. For a = b = 1 it gives unknown at entries 12 to 14, where the jk table inverts the old state.
constexpr char kSrTable[] = "01U000""0UU111""UUUUUU""U1UUUUUUU";

int lookup(const char* table, int a, int b, int old) {
  // Needs the states to be numbered 0, 1 and 2 (unknown), which keeps the index within 0 to 26.
  // For a = 1, b = 0 it is 9 to 11, and both tables give 1 there whatever the old state.
  const char c = table[(a * 3 + b) * 3 + old];
  return c == '0' ? STATE_0 : c == '1' ? STATE_1 : STATE_U;
}

// Gives the next state for a clock edge or an enabled latch; the caller decides whether it
// applies.
int triggered(const Member& m, const int* data, int old) {
  switch (m.trigger) {
  case Trigger::D:
    return data[0];
  case Trigger::Toggle:
    // A 1 inverts, a 0 keeps, and an unknown input makes the state unknown even if the old one was
    // known.
    return data[0] == STATE_1 ? inverse(old) : data[0] == STATE_0 ? old : STATE_U;
  case Trigger::JK:
    return lookup(kJkTable, data[0], data[1], old);
  case Trigger::SR:
    return lookup(kSrTable, data[0], data[1], old);
  }
  return STATE_U;
}

// Set and reset over the base value at time zero.
int overridden(int base, int set, int reset) {
  // Set at 1 wins over a reset at 0, and both at 1 give unknown. If the other input is unknown,
  // neither forces a value and the base stands.
  if (set == STATE_1)
    return reset == STATE_1 ? STATE_U : reset == STATE_0 ? STATE_1 : base;
  return set == STATE_0 && reset == STATE_1 ? STATE_0 : base;
}

struct Outputs {
  // Points to a port of the call, valid for that call and not owned here.
  MIFport* out;  // null when unconnected
  MIFport* nout; // null when unconnected
};

// Drives `value` on out and its inverse on nout (those still marked
// changed), each checked against its own node, with the given delays.
void drive(Mif_Private_t* call, const Member& m, const ParamIndex& P, const Outputs& o, int value, double outDelay,
           double noutDelay, bool timed) {
  const double minSink = realParam(call, P.minSink), maxSource = realParam(call, P.maxSource);
  auto one = [&](MIFport* port, int state, double delay) {
    if (!port)
      return;
    // A port no longer marked changed keeps its state and delay; only its strength is written
    // below.
    if (port->changed) {
      port->eventOutput->state = driveChecked(state, *port, minSink, maxSource);
      // Untimed calls, those of the operating point, leave the delays alone.
      if (timed)
        (m.wholeDelay ? port->outputDelay : port->intrinsicDelay) = delay;
    }
    port->eventOutput->strength = STRENGTH_S;
  };
  one(o.out, value, outDelay);
  one(o.nout, inverse(value), noutDelay);
}

void storageElement(Mif_Private_t* call, const Member& m) {
  const ParamIndex P = ParamIndex::of(m);
  MIFinstance* instance = call->instance;
  // Every connection table below has to keep this order: data, trigger, set, reset, out, nout.
  const int trigger = m.numData, set = trigger + 1, reset = trigger + 2;
  // A latch puts its data inputs in front of the shared slots. A flip-flop has clock, set, reset
  // and state at 0 to 3; the set-reset latch has data at 0 and 1, enable at 2, set at 3, reset at
  // 4 and state at 5.
  const int triggerTag = m.latch ? m.numData : 0, outputTag = triggerTag + 3;
  const Outputs o{call->conn[trigger + 3]->isNull ? nullptr : &portOf(call, trigger + 3),
                  call->conn[trigger + 4]->isNull ? nullptr : &portOf(call, trigger + 4)};
  if (call->init) {
    // Has to come before the first sample, which writes into these slots.
    for (int tag = 0; tag <= outputTag; ++tag)
      cm_event_alloc_func(instance, tag, sizeof(std::int32_t));
    auto declare = [&](int connection, int loadParam) {
      if (call->conn[connection]->isNull)
        return;
      MIFport& p = portOf(call, connection);
      p.inputLoad = realParam(call, loadParam);
      p.sourceCurrent = realParam(call, P.sourceCurrent);
      p.sinkCurrent = realParam(call, P.sinkCurrent);
    };
    for (int k = 0; k < m.numData; ++k)
      declare(k, P.dataLoad);
    declare(trigger, P.triggerLoad);
    declare(set, P.setLoad);
    declare(reset, P.resetLoad);
  }

  // Flip-flops read their data only at a clock edge; latches keep theirs to
  // see them change.
  int data[2] = {STATE_0, STATE_0};
  // Stays false for flip-flops, so they cannot reach the branch that uses the data delay.
  bool dataChanged = false;
  for (int k = 0; k < m.numData; ++k) {
    if (m.latch) {
      const Sampled s = sample(call, k, k);
      data[k] = s.now;
      dataChanged = dataChanged || s.changed();
    } else {
      data[k] = inputState(call, k);
    }
  }
  // All three are sampled before any branch or return: what is stored now is what the next
  // evaluation compares with, and a skipped sample would show a false edge or hide a real one.
  const Sampled clock = sample(call, trigger, triggerTag);
  const Sampled setIn = sample(call, set, triggerTag + 1);
  const Sampled resetIn = sample(call, reset, triggerTag + 2);
  int* newState = tagSlot(instance, outputTag, 0);
  int* oldState = tagSlot(instance, outputTag, 1);
  const int old = *oldState;
  // An unknown enable counts as not enabled.
  const bool enabled = clock.now == STATE_1;

  if (call->time == 0.0) {
    // The ic parameter is the starting state unless an enabled latch has clear data or set and
    // reset override it.
    int base = stateCode(intParam(call, P.ic));
    if (m.latch && enabled) {
      if (m.trigger == Trigger::D)
        base = data[0];
      else if (data[0] == STATE_1 && data[1] == STATE_0)
        base = STATE_1;
      else if (data[0] == STATE_0 && data[1] == STATE_1)
        base = STATE_0;
    }
    *oldState = *newState = overridden(base, setIn.now, resetIn.now);
    // The previous slot was given the same state, so the first timed evaluation starts from the
    // operating point and not from an older value.
    drive(call, m, P, o, *newState, 0.0, 0.0, false);
    return;
  }

  // kHold marks the outputs as unchanged, kLoad drives them if the value differs from the old one,
  // and kForce drives them even if it does not.
  enum Action { kHold, kLoad, kForce };
  Action action = kHold;
  int value = old;
  double delay = 0.0;
  auto load = [&](int v, double d) {
    action = kLoad;
    value = v;
    delay = d;
  };
  // A set (driving 1) or reset (driving 0) that changed, with the other one's state.
  auto asynchronous = [&](int now, int other, int drives, double d) {
    if (now == STATE_1) {
      // Both inputs at 1 give unknown; with the other at 0 or unknown, the changed input has its
      // way.
      load(other == STATE_1 ? STATE_U : drives, d);
    } else if (other == STATE_1) {
      // The changed input has left 1 or is unknown, and the other one still holds. If set falls
      // while reset is 1, the value becomes 0, with the delay of set, whose change caused it.
      load(inverse(drives), d);
      // A flip-flop drives the other input's level again even when unchanged.
      if (now == STATE_U && !m.latch)
        action = kForce;
    } else if (m.latch && enabled) {
      // With neither input at 1, an enabled latch goes back to following its data. A flip-flop
      // keeps its state until the next clock edge.
      load(triggered(m, data, old), d);
    }
  };
  const bool heldAsynchronously = setIn.now == STATE_1 || resetIn.now == STATE_1;
  // Set is looked at first, so if both change in one evaluation only its branch runs, with reset's
  // new level as the other input. A clock edge or data change in the same evaluation is not looked
  // at separately.
  if (setIn.changed()) {
    asynchronous(setIn.now, resetIn.now, STATE_1, realParam(call, P.setDelay));
  } else if (resetIn.changed()) {
    asynchronous(resetIn.now, setIn.now, STATE_0, realParam(call, P.resetDelay));
  } else if (!heldAsynchronously && (!m.latch || clock.changed())) {
    // Flip-flops come here whenever set and reset are quiet, latches only when the enable changed.
    // An enable that opens the latch loads the data with the trigger delay; one that closes it
    // leaves the state as it is.
    if (clock.changed() && clock.now == STATE_1)
      load(triggered(m, data, old), realParam(call, P.triggerDelay));
  } else if (!heldAsynchronously && dataChanged && enabled) {
    // Only latches get here: the data moved while the enable stayed at 1.
    load(triggered(m, data, old), realParam(call, P.dataDelay));
  }

  // A load that changes nothing must not drive the outputs again. A forced value is exempt.
  if (action == kLoad && value == old)
    action = kHold;
  *newState = value;
  // The state has been stored by now, so the next evaluation finds it even though nothing is
  // driven.
  if (action == kHold) {
    for (MIFport* port : {o.out, o.nout})
      if (port)
        port->changed = false;
    return;
  }
  double outDelay = delay, noutDelay = delay;
  // The values are equal here only for a forced one, which has no edge and so gets the input's
  // delay alone.
  if (value != old) {
    // A change from 0 to unknown counts as rising, from 1 to unknown as falling. nout moves the
    // other way: with an input delay of 1 ns, rise 2 ns and fall 3 ns, a change from 0 to 1 takes
    // 3 ns on out and 4 ns on nout.
    const bool outRises = value == STATE_1 || (value == STATE_U && old == STATE_0);
    const double rise = realParam(call, P.rise), fall = realParam(call, P.fall);
    outDelay += outRises ? rise : fall;
    noutDelay += outRises ? fall : rise;
  }
  drive(call, m, P, o, value, outDelay, noutDelay, true);
}

constexpr Member kDff{Trigger::D, false, 1, false, false};
constexpr Member kTff{Trigger::Toggle, false, 1, false, false};
constexpr Member kJkff{Trigger::JK, false, 2, false, false};
// The only member with an open_c row, which moves the positions behind it by one.
constexpr Member kSrff{Trigger::SR, false, 2, true, false};
constexpr Member kDlatch{Trigger::D, true, 1, false, false};
// The only member with whole delays, so drive writes its outputDelay where the others get an
// intrinsicDelay.
constexpr Member kSrlatch{Trigger::SR, true, 2, false, true};

// A model is registered with a plain function of circuit and call, so each wrapper fixes the
// Member for its model.
void dDff(Circuit*, Mif_Private_t* call) { storageElement(call, kDff); }
void dTff(Circuit*, Mif_Private_t* call) { storageElement(call, kTff); }
void dJkff(Circuit*, Mif_Private_t* call) { storageElement(call, kJkff); }
void dSrff(Circuit*, Mif_Private_t* call) { storageElement(call, kSrff); }
void dDlatch(Circuit*, Mif_Private_t* call) { storageElement(call, kDlatch); }
void dSrlatch(Circuit*, Mif_Private_t* call) { storageElement(call, kSrlatch); }

// These four may be left open; sample and drive handle the null connections.
const MIFconnInfo kSet = optionalDigitalConnection("set", "asynch. set", MIF_IN);
const MIFconnInfo kReset = optionalDigitalConnection("reset", "asynch. reset", MIF_IN);
const MIFconnInfo kOut = optionalDigitalConnection("out", "data output", MIF_OUT);
const MIFconnInfo kNout = optionalDigitalConnection("nout", "inverted data output", MIF_OUT);
const MIFconnInfo kData = digitalConnection("data", "input data", MIF_IN);
const MIFconnInfo kClk = digitalConnection("clk", "clock", MIF_IN);
const MIFconnInfo kEnable = digitalConnection("enable", "enable", MIF_IN);
const MIFconnInfo kS = digitalConnection("s", "s input", MIF_IN);
const MIFconnInfo kR = digitalConnection("r", "r input", MIF_IN);

// The order is the one storageElement counts in: data inputs first, then trigger, set, reset, out
// and nout.
const MIFconnInfo kDffConnections[] = {kData, kClk, kSet, kReset, kOut, kNout};
const MIFconnInfo kTffConnections[] = {digitalConnection("t", "toggle input", MIF_IN), kClk, kSet, kReset, kOut, kNout};
const MIFconnInfo kJkffConnections[] = {digitalConnection("j", "j input", MIF_IN),
                                        digitalConnection("k", "k input", MIF_IN), kClk, kSet, kReset, kOut, kNout};
const MIFconnInfo kSrffConnections[] = {kS, kR, kClk, kSet, kReset, kOut, kNout};
const MIFconnInfo kDlatchConnections[] = {kData, kEnable, kSet, kReset, kOut, kNout};
const MIFconnInfo kSrlatchConnections[] = {kS, kR, kEnable, kSet, kReset, kOut, kNout};

// The rows below are those that differ between members or belong to this family; the rest come
// from digital_row.
const DigitalParamRow kClkDelay{"clk_delay", MIF_REAL, 1e-9, nullptr, "delay from clk"};
const DigitalParamRow kDataDelay{"data_delay", MIF_REAL, 1e-9, nullptr, "delay from data"};
const DigitalParamRow kSrDelay{"sr_delay", MIF_REAL, 1e-9, nullptr, "delay from s or r input change"};
const DigitalParamRow kEnableDelay{"enable_delay", MIF_REAL, 1e-9, nullptr, "delay from clk"};
const DigitalParamRow kSetDelay{"set_delay", MIF_REAL, 1e-9, nullptr, "delay from set"};
const DigitalParamRow kResetDelay{"reset_delay", MIF_REAL, 1e-9, nullptr, "delay from reset"};
const DigitalParamRow kIc{"ic", MIF_INTEGER, 0, nullptr, "output initial state"};
const DigitalParamRow kDataLoad{"data_load", MIF_REAL, 1e-12, nullptr, "data load value (F)"};
const DigitalParamRow kTLoad{"t_load", MIF_REAL, 1e-12, nullptr, "toggle load value (F)"};
const DigitalParamRow kJkLoad{"jk_load", MIF_REAL, 1e-12, nullptr, "j,k load values (F)"};
const DigitalParamRow kSrLoad{"sr_load", MIF_REAL, 1e-12, nullptr, "s,r load values (F)"};
// Has the name and default of the row above; only the description differs.
const DigitalParamRow kSrLatchLoad{"sr_load", MIF_REAL, 1e-12, nullptr, "s & r load values (F)"};
const DigitalParamRow kClkLoad{"clk_load", MIF_REAL, 1e-12, nullptr, "clk load value (F)"};
const DigitalParamRow kEnableLoad{"enable_load", MIF_REAL, 1e-12, nullptr, "clk load value (F)"};
const DigitalParamRow kSetLoad{"set_load", MIF_REAL, 1e-12, nullptr, "set load value (F)"};
const DigitalParamRow kResetLoad{"reset_load", MIF_REAL, 1e-12, nullptr, "reset load value (F)"};
const DigitalParamRow kOpenC{"open_c", MIF_BOOLEAN, 0, nullptr, "Open collector output"};

using namespace digital_row;

// Positions must agree with ParamIndex::of, which is not checked anywhere here. For a flip-flop
// without open_c, kOutRes is row 13 and kMinSink row 14.
const DigitalParamTables kDffParams{kClkDelay,  kSetDelay,    kResetDelay,    kIc,        kRiseDelay,
                                    kFallDelay, kDataLoad,    kClkLoad,       kSetLoad,   kResetLoad,
                                    kFamily,    kInFamily,    kOutFamily,     kOutRes,    kMinSink,
                                    kMaxSource, kSinkCurrent, kSourceCurrent, kOutResPos, kOutResNeg};
// Differs from the d flip-flop only in the data load, row 6; so does the jk table.
const DigitalParamTables kTffParams{kClkDelay,  kSetDelay,    kResetDelay,    kIc,        kRiseDelay,
                                    kFallDelay, kTLoad,       kClkLoad,       kSetLoad,   kResetLoad,
                                    kFamily,    kInFamily,    kOutFamily,     kOutRes,    kMinSink,
                                    kMaxSource, kSinkCurrent, kSourceCurrent, kOutResPos, kOutResNeg};
const DigitalParamTables kJkffParams{kClkDelay,  kSetDelay,    kResetDelay,    kIc,        kRiseDelay,
                                     kFallDelay, kJkLoad,      kClkLoad,       kSetLoad,   kResetLoad,
                                     kFamily,    kInFamily,    kOutFamily,     kOutRes,    kMinSink,
                                     kMaxSource, kSinkCurrent, kSourceCurrent, kOutResPos, kOutResNeg};
// kOpenC at row 14 moves kMinSink to 15, which is the extra 1 in q.
const DigitalParamTables kSrffParams{kClkDelay,      kSetDelay,  kResetDelay, kIc,        kRiseDelay, kFallDelay,
                                     kSrLoad,        kClkLoad,   kSetLoad,    kResetLoad, kFamily,    kInFamily,
                                     kOutFamily,     kOutRes,    kOpenC,      kMinSink,   kMaxSource, kSinkCurrent,
                                     kSourceCurrent, kOutResPos, kOutResNeg};
// The data delay at row 0 moves every shared row by one, which is p.
const DigitalParamTables kDlatchParams{kDataDelay,     kEnableDelay, kSetDelay,   kResetDelay, kIc,        kRiseDelay,
                                       kFallDelay,     kDataLoad,    kEnableLoad, kSetLoad,    kResetLoad, kFamily,
                                       kInFamily,      kOutFamily,   kOutRes,     kMinSink,    kMaxSource, kSinkCurrent,
                                       kSourceCurrent, kOutResPos,   kOutResNeg};
// kSrDelay takes the place of the data delay, so both latches use the same positions.
const DigitalParamTables kSrlatchParams{
    kSrDelay,    kEnableDelay, kSetDelay,      kResetDelay, kIc,       kRiseDelay, kFallDelay, kSrLatchLoad,
    kEnableLoad, kSetLoad,     kResetLoad,     kFamily,     kInFamily, kOutFamily, kOutRes,    kMinSink,
    kMaxSource,  kSinkCurrent, kSourceCurrent, kOutResPos,  kOutResNeg};

// The last argument is the length of the connection table: 6 with one data input, 7 with two.
DigitalModel dDffModel(dDff, "d_dff", "digital d-type flip flop", kDffParams, kDffConnections, 6);
DigitalModel dTffModel(dTff, "d_tff", "digital toggle flip flop", kTffParams, kTffConnections, 6);
DigitalModel dJkffModel(dJkff, "d_jkff", "digital jk-type flip flop", kJkffParams, kJkffConnections, 7);
DigitalModel dSrffModel(dSrff, "d_srff", "digital set-reset flip flop", kSrffParams, kSrffConnections, 7);
DigitalModel dDlatchModel(dDlatch, "d_dlatch", "digital d-type latch", kDlatchParams, kDlatchConnections, 6);
DigitalModel dSrlatchModel(dSrlatch, "d_srlatch", "digital sr-type latch", kSrlatchParams, kSrlatchConnections, 7);

} // namespace

// The gate family: six n-input gates (and, nand, or, nor, xor, xnor) and
// five one-bit buffers (inverter, buffer, tristate, open collector, open
// emitter), with unknown inputs, drive checks against their node's loads,
// open-collector outputs and separate rise and fall delays.
#include "eventdriven/EventStateServices.h"
#include "eventdriven/models/DigitalModelTables.h"

namespace {

// Positions of the rows in commonTable, which the n-input gates and the inverter share; both lists
// must keep the same order.
enum CommonParam { kRise, kFall, kInputLoad, kFamily, kInFamily, kOutFamily, kOutRes, kOpenC, kMinSink, kMaxSource,
                   kSinkCurrent, kSourceCurrent, kOutResPos, kOutResNeg };

// The tables built here differ only in the default of the family row.
DigitalParamTables commonTable(const char* family) {
  return DigitalParamTables{
      digital_row::kRiseDelay,
      digital_row::kFallDelay,
      digital_row::kInputLoad,
      {"family", MIF_STRING, 0, family, "Logic family"},
      digital_row::kInFamily,
      digital_row::kOutFamily,
      digital_row::kOutRes,
      {"open_c", MIF_BOOLEAN, 0, nullptr, "Open collector output"},
      digital_row::kMinSink,
      digital_row::kMaxSource,
      digital_row::kSinkCurrent,
      digital_row::kSourceCurrent,
      digital_row::kOutResPos,
      digital_row::kOutResNeg};
}

// Declares the loads of an input port on the initialisation call.
void declareLoad(MIFport& input, double load, double sourceCurrent, double sinkCurrent) {
  input.inputLoad = load;
  input.sourceCurrent = sourceCurrent;
  input.sinkCurrent = sinkCurrent;
}

// The current (timepoint 0) and previous (timepoint 1) stored output state;
// reserved on the initialisation call, when both are the same slot.
struct StoredState {
  int* now;
  int* previous;
};

StoredState storedState(Mif_Private_t* call) {
  // On the initialisation call now and previous point to one slot. Callers must read previous
  // before they write now, or they compare the new state with itself.
  if (call->init) {
    cm_event_alloc_func(call->instance, 0, sizeof(int));
    int* slot = static_cast<int*>(cm_event_get_ptr_func(call->instance, 0, 0));
    return {slot, slot};
  }
  return {static_cast<int*>(cm_event_get_ptr_func(call->instance, 0, 0)),
          static_cast<int*>(cm_event_get_ptr_func(call->instance, 0, 1))};
}

// How an n-input gate scans its inputs.
struct GateRule {
  int start;     // the result before any input
  bool toggles;  // xor and xnor: a 1 input toggles, an unknown ends the scan
  int deciding;  // and, nand, or, nor: the input state that decides
  int decided;   // the result it decides
};

// The inputs are scanned by the rule to one result, which is passed through driveChecked, stored
// and compared with the previous one. Only a changed result, or any result at time 0, is written
// to the output with its delay.
void nInputGate(Mif_Private_t* call, const GateRule& rule) {
  MIFconnection& in = *call->conn[0];
  MIFport& out = portOf(call, 1);
  const double minSink = realParam(call, kMinSink), maxSource = realParam(call, kMaxSource);
  const StoredState stored = storedState(call);
  if (call->init)
    for (const auto& p : in.port)
      declareLoad(*p, realParam(call, kInputLoad), realParam(call, kSourceCurrent), realParam(call, kSinkCurrent));

  // The start value is the result when no input decides: nand starts at 0, which stands if all
  // inputs are 1. ranToEnd tells whether the result still has to go through driveChecked.
  int r = rule.start;
  bool ranToEnd = true;
  // An unconnected input gives an unknown output.
  if (in.isNull) {
    r = STATE_U;
    ranToEnd = false;
  } else {
    for (const auto& p : in.port) {
      const int s = p->eventInput->state;
      if (rule.toggles) {
        // One unknown input makes the parity unknown, whatever the others are.
        if (s == STATE_U) {
          r = STATE_U;
          ranToEnd = false;
          break;
        }
        // Each 1 flips the result: three 1 inputs take xor from 0 over 1 and 0 to 1.
        if (s == STATE_1)
          r = r == STATE_1 ? STATE_0 : STATE_1;
      } else if (s == rule.deciding) {
        // A deciding input overrides an unknown seen earlier and ends the scan: an and gate with
        // inputs unknown and 0 gives 0.
        r = driveChecked(rule.decided, out, minSink, maxSource);
        ranToEnd = false;
        break;
      } else if (s == STATE_U) {
        // The scan goes on, since a later input may still decide. If none does, the unknown stays,
        // because the remaining inputs do not touch r.
        r = STATE_U;
      }
    }
  }
  // A decided result was checked in the loop, and an unknown is not checked at all.
  if (ranToEnd && r != STATE_U)
    r = driveChecked(r, out, minSink, maxSource);
  // This read has to come before the store below, because on the initialisation call both use the
  // same slot.
  const int previous = *stored.previous;
  *stored.now = r;
  // The stored states already include the drive check, so a change in its outcome counts as a
  // change of the output. At time 0 the output is written in any case, to give the node a first
  // value.
  if (call->time != 0.0 && r == previous) {
    out.changed = false;
    return;
  }
  const bool openC = boolParam(call, kOpenC);
  double delay = realParam(call, kRise);
  if (r == STATE_0) {
    writeOutput(out, STATE_0, STRENGTH_S);
    delay = realParam(call, kFall);
  } else if (r == STATE_1) {
    // An open collector does not drive a 1: it releases the node, written as state 0 at high
    // impedance.
    writeOutput(out, openC ? STATE_0 : STATE_1, openC ? STRENGTH_Z : STRENGTH_S);
  } else {
    writeOutput(out, openC ? STATE_0 : STATE_U, openC ? STRENGTH_U : STRENGTH_S);
    // An unknown result has no direction of its own. Coming from 0 it takes the rise delay,
    // otherwise the fall delay.
    delay = previous == STATE_0 ? realParam(call, kRise) : realParam(call, kFall);
  }
  if (call->analysisType == MIF_TRAN)
    out.intrinsicDelay = delay;
}

// And and nand are decided by a 0, or and nor by a 1. Each inverted gate differs from its partner
// in the start value and the decided result.
void dAnd(Circuit*, Mif_Private_t* call) { nInputGate(call, {STATE_1, false, STATE_0, STATE_0}); }
void dNand(Circuit*, Mif_Private_t* call) { nInputGate(call, {STATE_0, false, STATE_0, STATE_1}); }
void dOr(Circuit*, Mif_Private_t* call) { nInputGate(call, {STATE_0, false, STATE_1, STATE_1}); }
void dNor(Circuit*, Mif_Private_t* call) { nInputGate(call, {STATE_1, false, STATE_1, STATE_0}); }
// The last two fields are not looked at when toggles is set.
void dXor(Circuit*, Mif_Private_t* call) { nInputGate(call, {STATE_0, true, 0, 0}); }
void dXnor(Circuit*, Mif_Private_t* call) { nInputGate(call, {STATE_1, true, 0, 0}); }

void dInverter(Circuit*, Mif_Private_t* call) {
  MIFport& in = portOf(call, 0);
  MIFport& out = portOf(call, 1);
  const StoredState stored = storedState(call);
  if (call->init)
    declareLoad(in, realParam(call, kInputLoad), realParam(call, kSourceCurrent), realParam(call, kSinkCurrent));
  const int s = in.eventInput->state;
  const int previous = *stored.previous;
  // In the operating point both stored slots are set, so the first transient call finds this
  // result as the previous state. No delay is set here.
  if (call->analysisType == MIF_DC) {
    const int v = s == STATE_0 ? STATE_1 : s == STATE_1 ? STATE_0 : STATE_U;
    *stored.now = *stored.previous = v;
    writeOutput(out, v, STRENGTH_S);
  } else {
    const bool openC = boolParam(call, kOpenC);
    if (s == STATE_1) {
      *stored.now = STATE_0;
      writeOutput(out, STATE_0, STRENGTH_S);
      out.intrinsicDelay = realParam(call, kFall);
    } else if (s == STATE_0) {
      *stored.now = openC ? STATE_0 : STATE_1;
      writeOutput(out, openC ? STATE_0 : STATE_1, openC ? STRENGTH_Z : STRENGTH_S);
      out.intrinsicDelay = realParam(call, kRise);
    } else {
      *stored.now = openC ? STATE_0 : STATE_U;
      writeOutput(out, openC ? STATE_0 : STATE_U, openC ? STRENGTH_U : STRENGTH_S);
      out.intrinsicDelay = previous == STATE_0 ? realParam(call, kRise) : realParam(call, kFall);
    }
  }
  // The check comes last and replaces only the state written above; strength and delay stay as
  // chosen from the input. The stored state is the one before the check, unlike in the n-input
  // gates and the buffer.
  out.eventOutput->state = driveChecked(*stored.now, out, realParam(call, kMinSink), realParam(call, kMaxSource));
}

// The buffer needs its own positions because stored_delay and open_e shift the rows: open_c is row
// 7 in the common table but row 8 here.
enum BufferParam { kBufRise, kBufFall, kStoredDelay, kBufInputLoad, kBufFamily, kBufInFamily, kBufOutFamily,
                   kBufOutRes, kBufOpenC, kBufMinSink, kBufMaxSource, kBufSinkCurrent, kBufSourceCurrent, kBufOpenE,
                   kBufOutResPos, kBufOutResNeg };

void dBuffer(Circuit*, Mif_Private_t* call) {
  MIFport& in = portOf(call, 0);
  MIFport& out = portOf(call, 1);
  const StoredState stored = storedState(call);
  if (call->init)
    declareLoad(in, realParam(call, kBufInputLoad), realParam(call, kBufSourceCurrent),
                realParam(call, kBufSinkCurrent));
  // The input is checked first, so stored state, strength and delay all follow from the checked
  // value.
  const int v = driveChecked(in.eventInput->state, out, realParam(call, kBufMinSink), realParam(call, kBufMaxSource));
  const bool openC = boolParam(call, kBufOpenC), openE = boolParam(call, kBufOpenE);
  const int previous = *stored.previous;
  double delay = realParam(call, kBufRise);
  if (v == STATE_0) {
    *stored.now = STATE_0;
    // An open emitter releases the node at 0, as an open collector does at 1.
    writeOutput(out, STATE_0, openE ? STRENGTH_Z : STRENGTH_S);
    delay = realParam(call, kBufFall);
  } else if (v == STATE_1) {
    *stored.now = openC ? STATE_0 : STATE_1;
    writeOutput(out, openC ? STATE_0 : STATE_1, openC ? STRENGTH_Z : STRENGTH_S);
  } else {
    // open_e is tested before open_c, so with both set an unknown is written as unknown and not as
    // 0.
    if (openE) {
      *stored.now = STATE_U;
      writeOutput(out, STATE_U, STRENGTH_U);
    } else if (openC) {
      *stored.now = STATE_0;
      writeOutput(out, STATE_0, STRENGTH_U);
    } else {
      *stored.now = STATE_U;
      writeOutput(out, STATE_U, STRENGTH_S);
    }
    delay = previous == STATE_0 ? realParam(call, kBufRise) : realParam(call, kBufFall);
  }
  if (call->analysisType == MIF_TRAN) {
    // Without stored_delay the rise or fall choice becomes the intrinsic delay. A given
    // stored_delay sets the output delay instead, and the choice made above is not used.
    if (call->param[kStoredDelay]->isNull)
      out.intrinsicDelay = delay;
    else
      out.outputDelay = realParam(call, kStoredDelay);
  }
}

// Positions in kTristate. There is a single delay instead of a rise and fall pair, so no previous
// state has to be kept.
enum TristateParam { kTriDelay, kTriInputLoad, kTriEnableLoad, kTriFamily, kTriInFamily, kTriOutFamily, kTriOutRes,
                     kTriMinSink, kTriMaxSource, kTriSinkCurrent, kTriSourceCurrent, kTriOutResPos, kTriOutResNeg };

void dTristate(Circuit*, Mif_Private_t* call) {
  MIFport& in = portOf(call, 0);
  MIFport& enable = portOf(call, 1);
  MIFport& out = portOf(call, 2);
  const double minSink = realParam(call, kTriMinSink), maxSource = realParam(call, kTriMaxSource);
  const int state = driveChecked(in.eventInput->state, out, minSink, maxSource);
  const int enabled = driveChecked(enable.eventInput->state, out, minSink, maxSource);
  out.intrinsicDelay = realParam(call, kTriDelay);
  if (call->init) {
    declareLoad(in, realParam(call, kTriInputLoad), realParam(call, kTriSourceCurrent), realParam(call, kTriSinkCurrent));
    declareLoad(enable, realParam(call, kTriEnableLoad), realParam(call, kTriSourceCurrent),
                realParam(call, kTriSinkCurrent));
  }
  // The enable input affects only the strength: 0 releases the output, 1 drives it strongly, and
  // an unknown enable gives an undetermined strength. The data state is written in all three
  // cases.
  writeOutput(out, state, enabled == STATE_0 ? STRENGTH_Z : enabled == STATE_1 ? STRENGTH_S : STRENGTH_U);
}

// Open collector (`releasedHigh`) and open emitter: the released level is
// high impedance, and the delay does not depend on the load.
void openOutput(Mif_Private_t* call, bool releasedHigh) {
  MIFport& in = portOf(call, 0);
  MIFport& out = portOf(call, 1);
  const StoredState stored = storedState(call);
  // Row 2 is the input load in both kOpenCTable and kOpenETable.
  if (call->init)
    in.inputLoad = realParam(call, 2);
  const int s = in.eventInput->state;
  const int previous = *stored.previous;
  *stored.now = s;
  const int released = releasedHigh ? STATE_1 : STATE_0;
  // An unknown input is handled first. After that an open collector releases at 1 and drives at 0,
  // and an open emitter the other way round.
  const int strength = s == STATE_U ? STRENGTH_U : s == released ? STRENGTH_Z : STRENGTH_S;
  writeOutput(out, s, strength);
  // The delays below matter only outside the operating point; state and strength are already
  // written.
  if (call->analysisType == MIF_DC)
    return;
  // Parameters: open collector (open_delay, fall_delay); open emitter (rise_delay, open_delay).
  const double toRelease = realParam(call, releasedHigh ? 0 : 1);
  const double toDrive = realParam(call, releasedHigh ? 1 : 0);
  // Releasing means going to 1 for the open collector and to 0 for the open emitter. In both
  // tables row 0 therefore ends up as the delay to 1 and row 1 as the delay to 0.
  const double toOne = releasedHigh ? toRelease : toDrive, toZero = releasedHigh ? toDrive : toRelease;
  // An unknown that follows a 0 counts as a move towards 1, any other unknown as a move towards 0.
  out.outputDelay = s == STATE_1 ? toOne : s == STATE_0 ? toZero : previous == STATE_0 ? toOne : toZero;
}

void dOpenC(Circuit*, Mif_Private_t* call) { openOutput(call, true); }
void dOpenE(Circuit*, Mif_Private_t* call) { openOutput(call, false); }

// The input is a vector of ports, which nInputGate walks. Input first and output second is the
// numbering the functions above use.
const MIFconnInfo kGateConnections[] = {digitalConnection("in", "input", MIF_IN, true),
                                        digitalConnection("out", "output", MIF_OUT)};
const MIFconnInfo kBufferConnections[] = {digitalConnection("in", "input", MIF_IN),
                                          digitalConnection("out", "output", MIF_OUT)};
// The tristate's output is port 2, because enable comes between the input and the output.
const MIFconnInfo kTristateConnections[] = {digitalConnection("in", "input", MIF_IN),
                                            digitalConnection("enable", "enable", MIF_IN),
                                            digitalConnection("out", "output", MIF_OUT)};

const DigitalParamTables kCommon = commonTable(nullptr);
const DigitalParamTables kInverter = commonTable("HC");
// The rows must stay in the order of BufferParam.
const DigitalParamTables kBuffer{
    digital_row::kRiseDelay,
    digital_row::kFallDelay,
    {"stored_delay", MIF_REAL, 0, nullptr, "stored delay"},
    digital_row::kInputLoad,
    digital_row::kFamily,
    digital_row::kInFamily,
    digital_row::kOutFamily,
    digital_row::kOutRes,
    {"open_c", MIF_BOOLEAN, 0, nullptr, "Open collector output"},
    digital_row::kMinSink,
    digital_row::kMaxSource,
    digital_row::kSinkCurrent,
    digital_row::kSourceCurrent,
    {"open_e", MIF_BOOLEAN, 0, nullptr, "Open emitter output"},
    digital_row::kOutResPos,
    digital_row::kOutResNeg};
// The rows must stay in the order of TristateParam.
const DigitalParamTables kTristate{
    {"delay", MIF_REAL, 1e-9, nullptr, "delay"},
    digital_row::kInputLoad,
    {"enable_load", MIF_REAL, 1e-12, nullptr, "enable load value (F)"},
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
// openOutput reads these two tables by plain row numbers, so the two delays must stay in rows 0
// and 1 and the load in row 2.
const DigitalParamTables kOpenCTable{{"open_delay", MIF_REAL, 1e-9, nullptr, "open delay"},
                                     digital_row::kFallDelay,
                                     digital_row::kInputLoad};
const DigitalParamTables kOpenETable{digital_row::kRiseDelay,
                                     {"open_delay", MIF_REAL, 1e-9, nullptr, "open delay"},
                                     digital_row::kInputLoad};

// Objects in one source file are built in the order of their definition, so the tables must stay
// above the models that take them. The last argument is the number of connection rows.
DigitalModel dAndModel(dAnd, "d_and", "digital n-input and gate", kCommon, kGateConnections, 2);
DigitalModel dNandModel(dNand, "d_nand", "digital n-input nand gate", kCommon, kGateConnections, 2);
DigitalModel dOrModel(dOr, "d_or", "digital n-input or gate", kCommon, kGateConnections, 2);
DigitalModel dNorModel(dNor, "d_nor", "digital n-input nor gate", kCommon, kGateConnections, 2);
DigitalModel dXorModel(dXor, "d_xor", "digital n-input xor gate", kCommon, kGateConnections, 2);
DigitalModel dXnorModel(dXnor, "d_xnor", "digital n-input xnor gate", kCommon, kGateConnections, 2);
DigitalModel dInverterModel(dInverter, "d_inverter", "digital one-bit-wide inverter", kInverter, kBufferConnections, 2);
DigitalModel dBufferModel(dBuffer, "d_buffer", "digital one-bit-wide buffer", kBuffer, kBufferConnections, 2);
DigitalModel dTristateModel(dTristate, "d_tristate", "digital one-bit-wide tristate buffer", kTristate,
                         kTristateConnections, 3);
DigitalModel dOpenCModel(dOpenC, "d_open_c", "digital one-bit-wide open-collector buffer", kOpenCTable,
                      kBufferConnections, 2);
DigitalModel dOpenEModel(dOpenE, "d_open_e", "digital one-bit-wide open-emitter buffer", kOpenETable,
                      kBufferConnections, 2);

} // namespace

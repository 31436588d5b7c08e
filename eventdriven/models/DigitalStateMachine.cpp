// The digital state machine "d_state": a table of states read from a state
// file, each driving its outputs, with transitions taken on a rising clock
// edge by the first of the state's rows whose input codes match the inputs;
// a reset input (and the operating point) forces reset_state.
#include <cstdint>
#include <cstring>
#include <limits>

#include "codemodels/CodeModelServices.h"
#include "eventdriven/EventStateServices.h"
#include "eventdriven/models/DigitalModelTables.h"
#include "eventdriven/models/ModelInputFiles.h"
#include "eventdriven/models/StateFileReader.h"
#include "kernel/CktErrorList.h"
#include "platform/support/UserInputFile.h"

namespace {

// Moves each instance through a table of states and drives its outputs from the present one. The
// first call reads the file, packs the table into the instance's static block and allocates three
// event slots: 0 for the present state and its rows, 1 for the clock, 2 for the reset. A call that
// finds a table stores clock and reset, compares them with the previous evaluation and takes the
// new state from the reset or a clock edge. The row range must then be renewed by dStateFindRows
// before driveState reads it. Calls that give no new state mark the outputs as unchanged.
enum Param { kClkDelay, kResetDelay, kStateFile, kResetState, kInputLoad, kClkLoad, kResetLoad };
constexpr char kFileWhat[] = "state machine file";

// Positions in call->conn, so the order must stay that of kConnections below.
enum Connection { kIn, kClk, kReset, kOut };

// The table as the instance keeps it, in its static block: the header, then
// the state and next-state numbers per row, then the output codes (4 bits,
// four to a word) and the input codes (2 bits, eight to a word).
struct DStateTable {
  // The widths are also the strides of the packed codes: output k of row r is entry r x outWidth +
  // k, input j is entry r x inWidth + j.
  int rows, inWidth, outWidth;
  // This pointer and the next three point into the same static block, behind the header; none of
  // them owns memory of its own.
  int* rowState;
  int* rowNext;
  std::uint16_t* rowOutputs;
  std::uint16_t* rowInputs;
};

// What follows the event history: the present state and its rows.
struct DStateCurrent {
  // The range is inclusive and derived from current: whoever sets current must call dStateFindRows
  // before the range is used again.
  int current, firstRow, lastRow;
};

// Rounds up, so a partly filled last word is counted: 5 entries at 4 to a word give (5 + 3) / 4 =
// 2 words, and no entries give 0.
std::size_t words(std::size_t entries, std::size_t perWord) { return (entries + perWord - 1) / perWord; }

// Copies the parsed file into one block. The int arrays come ahead of the 16-bit ones, so that
// each array starts on an address aligned for its type without padding.
DStateTable* placeTable(MIFinstance* instance, const StateFileTable& read) {
  const int rows = read.rows();
  const std::size_t outWords = words(read.outputCodes.size(), 4), inWords = words(read.inputCodes.size(), 8);
  const std::size_t bytes = sizeof(DStateTable) + 2 * sizeof(int) * static_cast<std::size_t>(rows) +
                            sizeof(std::uint16_t) * (outWords + inWords);
  // The allocator takes its size as an int; a larger table would be cut short by the cast, so it
  // is refused here and initialise reports it as too large.
  if (bytes > static_cast<std::size_t>(std::numeric_limits<int>::max()))
    return nullptr;
  char* block = static_cast<char*>(cm_static_alloc_func(instance, static_cast<int>(bytes)));
  if (!block)
    return nullptr;
  DStateTable* t = reinterpret_cast<DStateTable*>(block);
  char* next = block + sizeof(DStateTable);
  t->rows = rows;
  t->inWidth = read.inWidth;
  t->outWidth = read.outWidth;
  t->rowState = reinterpret_cast<int*>(next);
  t->rowNext = t->rowState + rows;
  t->rowOutputs = reinterpret_cast<std::uint16_t*>(t->rowNext + rows);
  t->rowInputs = t->rowOutputs + outWords;
  std::memcpy(t->rowState, read.rowState.data(), sizeof(int) * static_cast<std::size_t>(rows));
  std::memcpy(t->rowNext, read.rowNext.data(), sizeof(int) * static_cast<std::size_t>(rows));
  // Codes are OR-ed into place, which relies on the words starting at zero and on codes below 16.
  // Entry 6 goes to word 1, shifted by 8.
  for (std::size_t e = 0; e < read.outputCodes.size(); ++e)
    t->rowOutputs[e / 4] |= static_cast<std::uint16_t>(read.outputCodes[e] << (4 * (e % 4)));
  // The same with 2 bits per code: entry 10 goes to word 1, shifted by 4.
  for (std::size_t e = 0; e < read.inputCodes.size(); ++e)
    t->rowInputs[e / 8] |= static_cast<std::uint16_t>(read.inputCodes[e] << (2 * (e % 8)));
  return t;
}

// The first and last row of the present state (both 0 when it has none);
// 1 when rows of other states lie between them.
int dStateFindRows(const DStateTable& t, DStateCurrent& s) {
  // One pass finds both ends, a second looks for strangers between them. With row states 0, 0, 1,
  // 1, 0, state 1 gives rows 2 to 3 and returns 0; state 0 gives rows 0 to 4 and returns 1,
  // because row 2 belongs to state 1.
  s.firstRow = s.lastRow = 0;
  int first = -1;
  for (int r = 0; r < t.rows; ++r)
    if (t.rowState[r] == s.current) {
      if (first < 0)
        first = r;
      s.lastRow = r;
    }
  if (first < 0)
    return 0;
  s.firstRow = first;
  for (int r = first; r <= s.lastRow; ++r)
    if (t.rowState[r] != s.current)
      return 1;
  return 0;
}

// 0 when input code (row, input) matches the state: a don't care matches
// anything, an unknown input only a don't care.
int dStateInputMatches(const DStateTable& t, int row, int input, int state) {
  // With three inputs, input 1 of row 2 is entry 7: word 0, shifted by 14.
  const std::size_t e = static_cast<std::size_t>(row) * static_cast<std::size_t>(t.inWidth) + input;
  const int code = (t.rowInputs[e / 8] >> (2 * (e % 8))) & 3;
  // Code 2 is the don't care; codes 0 and 1 are compared directly with the input's state number.
  return code == 2 || code == state ? 0 : 1;
}

// Unpacks strength x 3 + state: code 7 gives state 1 and strength 2.
void dStateRowOutput(const DStateTable& t, int row, int output, DigitalValue* value) {
  const std::size_t e = static_cast<std::size_t>(row) * static_cast<std::size_t>(t.outWidth) + output;
  const int code = (t.rowOutputs[e / 4] >> (4 * (e % 4))) & 15;
  // Codes 12 to 15 stand for no pair of state and strength, so the value keeps what it held.
  if (code > 11)
    return;
  value->state = code % 3;
  value->strength = code / 3;
}

// Every path of dState that drives nothing must come through here, so that no output counts as
// changed.
void leaveOutputs(Mif_Private_t* call) {
  for (const auto& port : call->conn[kOut]->port)
    port->changed = false;
}

// Drives every output with the present state's values.
void driveState(Mif_Private_t* call, const DStateTable& t, const DStateCurrent& s, double delay) {
  // The first row of the state supplies the outputs; codes on its further rows are not read.
  MIFconnection& out = *call->conn[kOut];
  for (int k = 0; k < out.size; ++k) {
    MIFport& port = *out.port[static_cast<std::size_t>(k)];
    dStateRowOutput(t, s.firstRow, k, port.eventOutput);
    // At time zero the values belong to the operating point, and the port's delay is left alone.
    if (call->time != 0.0)
      port.outputDelay = delay;
  }
}

const char* const kReadFailure =
    "\n***ERROR***\nD_STATE: state.in file was not read successfully. \nThe most common cause of this problem is a\n"
    "trailing blank line in the state.in file \n";
const char* const kOrderFailure =
    "\n***ERROR***\nD_STATE: An error exists in the ordering of states values\n in the states->state[] array. This is "
    "usually caused \nby non-contiguous state definitions in the state.in file \n";

// An unconnected port list counts as 0 wide, whatever its size says.
int width(const MIFconnection& c) { return c.isNull ? 0 : c.size; }

// The first call: the table from the file, the event state and the loads
// of the inputs. False (reported) when there is no table.
bool initialise(Circuit* circuit, Mif_Private_t* call) {
  MIFinstance* instance = call->instance;
  const MIFparamData& file = *call->param[kStateFile];
  if (file.isNull || !file.element[0].stringValue) {
    devif_Error(circuit, "No file name specified for state machine '%s'", call->instanceName);
    return false;
  }
  const char* name = file.element[0].stringValue;
  UserInputFile in(name, kFileWhat);
  if (!in.file()) {
    devif_Error(circuit, "Cannot open file '%s' for state machine '%s': %s", name, call->instanceName,
                in.cause().c_str());
    return false;
  }
  StateFileTable read;
  std::string error;
  const bool ok = readStateFile(in.file(), width(*call->conn[kIn]), width(*call->conn[kOut]), &read, &error);
  // Tested ahead of the parse result, so that a file over the limit is reported with that cause
  // and not as a format error.
  if (in.overLimit()) {
    devif_Error(circuit, "Cannot read file '%s' for state machine '%s': %s", name, call->instanceName,
                in.cause().c_str());
    return false;
  }
  if (!ok) {
    // A general hint goes out as an instance message first; the error after it names the file and
    // the reader's own detail.
    cm_instance_message_func(instance, kReadFailure);
    devif_Error(circuit, "Cannot read state file '%s' for state machine '%s': %s", name, call->instanceName,
                error.c_str());
    return false;
  }
  if (!placeTable(instance, read)) {
    devif_Error(circuit, "The table of file '%s' is too large for state machine '%s'", name, call->instanceName);
    return false;
  }
  // The tags and sizes must match those dState fetches later in this same call.
  cm_event_alloc_func(instance, 0, sizeof(DStateCurrent));
  cm_event_alloc_func(instance, 1, sizeof(int));
  cm_event_alloc_func(instance, 2, sizeof(int));
  // Loads are constants of the instance, so setting them on the first call is enough.
  for (const auto& port : call->conn[kIn]->port)
    port->inputLoad = realParam(call, kInputLoad);
  portOf(call, kClk).inputLoad = realParam(call, kClkLoad);
  if (!call->conn[kReset]->isNull)
    portOf(call, kReset).inputLoad = realParam(call, kResetLoad);
  return true;
}

void dState(Circuit* circuit, Mif_Private_t* call) {
  if (call->init && !initialise(circuit, call)) {
    leaveOutputs(call);
    return;
  }
  const DStateTable* t = static_cast<const DStateTable*>(cm_static_get_ptr_func(call->instance));
  // Covers the calls that follow a failed initialise: without a table the outputs stay as they
  // are.
  if (!t) {
    leaveOutputs(call);
    return;
  }
  MIFinstance* instance = call->instance;
  // The first call has no previous evaluation, so it looks at the present slot instead.
  const int back = call->init ? 0 : 1;
  DStateCurrent& s = *static_cast<DStateCurrent*>(cm_event_get_ptr_func(instance, 0, 0));
  int& clock = *static_cast<int*>(cm_event_get_ptr_func(instance, 1, 0));
  int& reset = *static_cast<int*>(cm_event_get_ptr_func(instance, 2, 0));
  // Copied by value before the new inputs are stored: on the first call both names refer to the
  // same slot, and reading it later would hide the old value.
  const int previousClock = *static_cast<int*>(cm_event_get_ptr_func(instance, 1, back));
  const int previousReset = *static_cast<int*>(cm_event_get_ptr_func(instance, 2, back));
  const bool hasReset = !call->conn[kReset]->isNull;
  // Stored ahead of every early return below, because the next evaluation takes these as its
  // previous values.
  clock = inputState(call, kClk);
  // Without a reset connection the input is a constant 0 and gives no change to act on.
  reset = hasReset ? inputState(call, kReset) : STATE_0;

  double delay = 0.0;
  if (call->time == 0.0) {
    s.current = intParam(call, kResetState);
  } else if (reset != previousReset) {
    // Release of the reset, or a change to unknown, keeps the state. A clock edge in the same
    // evaluation is not taken either, since its level is already stored.
    if (reset != STATE_1) {
      leaveOutputs(call);
      return;
    }
    s.current = intParam(call, kResetState);
    delay = realParam(call, kResetDelay);
  } else if (reset == STATE_1 || clock == previousClock || clock != STATE_1) {
    // A reset held at 1 blocks the clock. An edge is any change to 1, from unknown as well as from
    // 0.
    leaveOutputs(call);
    return;
  } else {
    // A rising clock edge: the first of the state's rows that the inputs match.
    const MIFconnection& in = *call->conn[kIn];
    int found = -1;
    for (int r = s.firstRow; r <= s.lastRow && found < 0; ++r) {
      // Starts true, so with no inputs the state's first row matches at once.
      bool matches = true;
      for (int j = 0; j < t->inWidth && matches; ++j)
        matches = dStateInputMatches(*t, r, j, in.port[static_cast<std::size_t>(j)]->eventInput->state) == 0;
      if (matches)
        found = r;
    }
    // No matching row means no transition: the state and its outputs stay.
    if (found < 0) {
      leaveOutputs(call);
      return;
    }
    // This is a state number, not a row number, so its rows still have to be looked up.
    s.current = t->rowNext[found];
    delay = realParam(call, kClkDelay);
  }
  // Every path to this point has just set current; the old row range no longer belongs to it.
  if (dStateFindRows(*t, s)) {
    cm_instance_message_func(instance, kOrderFailure);
    leaveOutputs(call);
    return;
  }
  driveState(call, *t, s, delay);
}

// The order is that of enum Connection, and dStateModel passes the count of 4.
const MIFconnInfo kConnections[] = {
    {"in", "input", MIF_IN, MIF_DIGITAL, "d", 1, kDigitalTypes, kDigitalTypeNames, true, false, 0, false, 0, true},
    digitalConnection("clk", "clock", MIF_IN),
    {"reset", "reset", MIF_IN, MIF_DIGITAL, "d", 1, kDigitalTypes, kDigitalTypeNames, false, false, 0, false, 0, true},
    {"out", "output", MIF_OUT, MIF_DIGITAL, "d", 1, kDigitalTypes, kDigitalTypeNames, true, true, 1, false, 0,
     false}};

// The first seven rows follow enum Param, which indexes call->param; the family rows at the end
// have no enumerator because dState does not read them.
const DigitalParamTables kParams{{"clk_delay", MIF_REAL, 1e-9, nullptr, "delay from CLK"},
                                 {"reset_delay", MIF_REAL, 1e-9, nullptr, "delay from reset"},
                                 {"state_file", MIF_STRING, 0, nullptr, "state transition specification file name"},
                                 {"reset_state", MIF_INTEGER, 0, nullptr, "default state on RESET & at DC"},
                                 {"input_load", MIF_REAL, 1e-12, nullptr, "input loading capacitance (F)"},
                                 {"clk_load", MIF_REAL, 1e-12, nullptr, "clock loading capacitance (F)"},
                                 {"reset_load", MIF_REAL, 1e-12, nullptr, "reset loading capacitance (F)"},
                                 digital_row::kFamily,
                                 digital_row::kInFamily,
                                 digital_row::kOutFamily};

FileReadingModel<kStateFile, kFileWhat> dStateModel(dState, "d_state", "digital state machine", kParams,
                                                    kConnections, 4);

} // namespace

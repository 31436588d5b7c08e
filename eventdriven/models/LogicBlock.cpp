// The arbitrary logic block d_logic_block: a definition in the logic-block
// language, compiled when the model's "def" or "file" is set, runs on its own
// copy for each instance at every event of the instance. The inputs are
// packed into 32-bit words, the definition's output ports reach the pins
// with their delays and enables, and the definitions' registers follow the
// engine's accepted time points and roll-backs.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "codemodels/CodeModelOperations.h"
#include "codemodels/CodeModelServices.h"
#include "eventdriven/EventStateServices.h"
#include "eventdriven/models/DigitalModelTables.h"
#include "kernel/Circuit.h"
#include "kernel/CktErrorList.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "logicblocks/LogicDefinitionStore.h"
#include "logicblocks/LogicRun.h"
#include "platform/support/OutputFile.h"
#include "platform/support/RunFiles.h"
#include "platform/support/UserInputFile.h"

namespace {

// These values index call->param as well as the model tables, so kModelParms and kParamInfo must
// list their rows in this same order. kParamCount has to stay last, since it gives the registered
// number of parameters and the first id of the instance parameters.
enum Param {
  kFile, kDef, kOutDelay, kRegDelay, kSetupTime, kHoldTime, kMinClock, kTraceFile, kUser, kUserScale, kInputLoad,
  kFamily, kInFamily, kOutFamily, kOutRes, kMinSink, kMaxSource, kSinkCurrent, kSourceCurrent, kOutResPos,
  kOutResNeg, kParamCount
};
// Positions in call->instVar and in kInstVarInfo. As parameter ids they are offset by kParamCount,
// giving 21 and 22, so they can't collide with the model's ids 0 to 20.
constexpr int kInstanceTraceFile = 0, kInstanceUser = 1;

constexpr std::int32_t kReal = 0x3004, kRealVector = 0x3104, kText = 0x3020, kTextObject = 0x3200;

constexpr IFparamInfo row(const char* name, int id, std::int32_t type, double value, const char* description) {
  return IFparamInfo{name, id, type, "PT_UNKNOWN", IFparamDefault::ofReal(value), -1, 0.0, 0.0, description};
}

const IFparamInfo kModelParms[] = {
    row("file", kFile, kTextObject, 0, "definition file name"),
    row("def", kDef, kTextObject, 0, "definition"),
    row("out_delay", kOutDelay, kReal, 1e-9, "Default output delay"),
    row("reg_delay", kRegDelay, kReal, 1e-9, "Default internal register delay"),
    row("setup_time", kSetupTime, kReal, 0, "Default level triggered setup time"),
    row("hold_time", kHoldTime, kReal, 0, "Default edge triggered hold time"),
    row("min_clock", kMinClock, kReal, 0, "Default minimum clock width"),
    row("trace_file", kTraceFile, kText, 0, "Trace log file"),
    row("user", kUser, kRealVector, 0, "User defined parameters"),
    row("user_scale", kUserScale, kReal, 1, "Scale of user vals"),
    row("input_load", kInputLoad, kReal, 1e-12, "input load value (F)"),
    row("family", kFamily, kText, 0, "Logic family"),
    row("in_family", kInFamily, kText, 0, "Input logic family"),
    row("out_family", kOutFamily, kText, 0, "Output logic family"),
    row("out_res", kOutRes, kReal, 100, "Digital output resistance"),
    row("min_sink", kMinSink, kReal, -0.001, "Minimum sink current"),
    row("max_source", kMaxSource, kReal, 0.001, "Maximum source current"),
    row("sink_current", kSinkCurrent, kReal, 0, "Input sink current"),
    row("source_current", kSourceCurrent, kReal, 0, "Input source current"),
    row("out_res_pos", kOutResPos, kReal, 100, "Digital output res - pos"),
    row("out_res_neg", kOutResNeg, kReal, 100, "Digital output res - neg")};

// A row with hasDefault false can reach a call as null. That holds for "file", "def" and "user",
// and initialise() tests each of them for null before reading it.
constexpr MIFparamInfo info(const char* name, const char* description, std::int32_t type, double value,
                            const char* text = nullptr, bool hasDefault = true, bool isArray = false) {
  return MIFparamInfo{name, description, type, hasDefault, 0, 0, value, {}, text, isArray, 0, 1};
}

const MIFparamInfo kParamInfo[] = {
    info("file", "definition file name", MIF_POINTER, 0, nullptr, false),
    info("def", "definition", MIF_POINTER, 0, nullptr, false),
    info("out_delay", "Default output delay", MIF_REAL, 1e-9),
    info("reg_delay", "Default internal register delay", MIF_REAL, 1e-9),
    info("setup_time", "Default level triggered setup time", MIF_REAL, 0),
    info("hold_time", "Default edge triggered hold time", MIF_REAL, 0),
    info("min_clock", "Default minimum clock width", MIF_REAL, 0),
    info("trace_file", "Trace log file", MIF_STRING, 0, " "),
    info("user", "User defined parameters", MIF_REAL, 0, nullptr, false, true),
    info("user_scale", "Scale of user vals", MIF_REAL, 1),
    info("input_load", "input load value (F)", MIF_REAL, 1e-12),
    info("family", "Logic family", MIF_STRING, 0, ""),
    info("in_family", "Input logic family", MIF_STRING, 0, ""),
    info("out_family", "Output logic family", MIF_STRING, 0, ""),
    info("out_res", "Digital output resistance", MIF_REAL, 100),
    info("min_sink", "Minimum sink current", MIF_REAL, -0.001),
    info("max_source", "Maximum source current", MIF_REAL, 0.001),
    info("sink_current", "Input sink current", MIF_REAL, 0),
    info("source_current", "Input source current", MIF_REAL, 0),
    info("out_res_pos", "Digital output res - pos", MIF_REAL, 100),
    info("out_res_neg", "Digital output res - neg", MIF_REAL, 100)};

const IFparamInfo kInstanceParms[] = {row("trace_file", kParamCount + kInstanceTraceFile, kText, 0, "Trace file"),
                                      row("user", kParamCount + kInstanceUser, kRealVector, 0, "User device params")};
const MIFinstVarInfo kInstVarInfo[] = {{"trace_file", "Trace file", MIF_STRING, 0},
                                       {"user", "User device params", MIF_REAL, 1}};

// Two digital vectors of any size.
const MIFconnInfo kConnections[] = {
    {"in", "input", MIF_IN, MIF_DIGITAL, "d", 1, kDigitalTypes, kDigitalTypeNames, true, false, 0, false, 0, false},
    {"out", "output", MIF_OUT, MIF_DIGITAL, "d", 1, kDigitalTypes, kDigitalTypeNames, true, false, 0, false, 0, false}};

// The circuit's compiled definitions and instance copies, with the type's
// call records.
class LogicBlockTypeData : public MIFdeviceData {
public:
  // Model parameters and static blocks keep plain pointers to definitions obtained from this
  // store, so it has to outlive their use.
  LogicDefinitionStore store;
};

// The cast also yields null when the type's data is of another class, so callers must test the
// result.
LogicDefinitionStore* storeOf(Circuit* circuit, int type) {
  auto* data = dynamic_cast<LogicBlockTypeData*>(mifDeviceData(circuit, type));
  return data ? &data->store : nullptr;
}

int createTypeData(Circuit* circuit, int typeIndex) {
  // Data that already exists is kept: replacing it would leave the definition pointers held by
  // models and instances dangling.
  if (mifDeviceData(circuit, typeIndex))
    return OK;
  // The nothrow form turns a failed allocation into the E_NOMEM return instead of an exception.
  BaseDeviceData* data = new (std::nothrow) LogicBlockTypeData;
  if (!data)
    return E_NOMEM;
  circuit->deviceTypeData[typeIndex] = data;
  return OK;
}

// Removes one pair of equal quotes, single or double, so "a.txt" in quotes becomes a.txt. Unequal
// quotes and a lone quote character stay as they are, and null gives an empty string.
std::string unquoted(const char* text) {
  std::string s = text ? text : "";
  if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front())
    return s.substr(1, s.size() - 2);
  return s;
}

// The parameter conversion of "def" and "file": the compiled definition,
// or null after reporting why there is none.
int loadDefinition(Circuit* circuit, MIFmodel* model, int id, const char* text, void** result) {
  // For other parameters *result is left untouched. For these two it is null unless a definition
  // is stored at the end.
  if (id != kFile && id != kDef)
    return 0;
  *result = nullptr;
  LogicDefinitionStore* store = storeOf(circuit, model->type);
  if (!store)
    return E_NOMEM;
  const std::string value = unquoted(text);
  std::string errors;
  LogicDefinition* definition = nullptr;
  // The store gets either the text or an open stream, with null for the other one.
  if (id == kDef) {
    definition = store->compile(value.c_str(), nullptr, &errors);
  } else {
    UserInputFile file(value.c_str(), "logic definition file");
    if (!file.file()) {
      devif_Error(circuit, "Cannot open file '%s' for arbitrary logic block '%s': %s", value.c_str(), model->name,
                  file.cause().c_str());
      return 0;
    }
    definition = store->compile(nullptr, file.file(), &errors);
    // Tested after the compile because the limit can only show once the file has been read. The
    // file's own cause is then reported in place of the compile errors, and *result stays null
    // even if a definition came out.
    if (file.overLimit()) {
      devif_Error(circuit, "Cannot read file '%s' for arbitrary logic block '%s': %s", value.c_str(), model->name,
                  file.cause().c_str());
      return 0;
    }
  }
  // A failed compile is reported here but still returns 0. The failure travels on as a null
  // pointer, which initialise() checks.
  if (!definition)
    devif_Error(circuit, "Model %s: %s", model->name, errors.c_str());
  *result = definition;
  return 0;
}

// The instance's static block, followed by its user and device values.
struct StaticBlock {
  // Null until initialise() has made the instance's copy. Later calls and the time point hooks
  // skip a block while it is null, so every early return in initialise() leaves the instance
  // inactive.
  LogicDefinition* definition;
  std::FILE* traceFile;
  int userCount;
  int deviceCount;
  // The values lie directly behind the struct in the same allocation, so this is valid only for a
  // block allocated with room for them. With 3 user and 2 device values, index 0 to 2 are the
  // user's and 3 to 4 the device's.
  double* values() { return reinterpret_cast<double*>(this + 1); }
};

// 32 pins need 1 word and 33 need 2. No pins still give 1 word, so the event storage never has
// size zero.
int wordsOf(int pins) { return pins > 0 ? (pins - 1) / 32 + 1 : 1; }
int pinsOf(const MIFconnection& c) { return c.isNull ? 0 : static_cast<int>(c.port.size()); }
// A shift by 32 would be undefined for a 32-bit word, hence the separate case. A count of 3 gives
// binary 111.
std::uint32_t lowBits(unsigned count) { return count >= 32 ? ~0u : (1u << count) - 1u; }

// The instance as the definition sees it: its input, output and enable
// words now and at its previous event, and its output pins.
class LogicBlockInst : public LogicRunHost {
public:
  LogicBlockInst(Circuit* circuit, Mif_Private_t* call) : circuit_(circuit), call_(call) {
    inPins_ = pinsOf(*call->conn[0]);
    outPins_ = pinsOf(*call->conn[1]);
    inWords_ = wordsOf(inPins_);
    // On the first call the previous pointers refer to the current slot, so nothing can differ
    // from the previous event then. That is why setOutputs() needs the initialising flag to post
    // the first outputs.
    const int t = call->init ? 0 : 1;
    MIFinstance* instance = call->instance;
    // Tag 0 holds the input words, 1 the output words and 2 the enable words, as allocated in
    // initialise(). That allocation must come before this constructor runs.
    inputWords = static_cast<std::uint32_t*>(cm_event_get_ptr_func(instance, 0, 0));
    previousInputWords = static_cast<std::uint32_t*>(cm_event_get_ptr_func(instance, 0, t));
    outputWords = static_cast<std::uint32_t*>(cm_event_get_ptr_func(instance, 1, 0));
    previousOutputWords = static_cast<std::uint32_t*>(cm_event_get_ptr_func(instance, 1, t));
    enableWords = static_cast<std::uint32_t*>(cm_event_get_ptr_func(instance, 2, 0));
    previousEnableWords = static_cast<std::uint32_t*>(cm_event_get_ptr_func(instance, 2, t));
  }
  // Must be true before any other use of the words, since the remaining methods dereference them
  // without a test.
  bool ready() const {
    return inputWords && previousInputWords && outputWords && previousOutputWords && enableWords &&
           previousEnableWords;
  }

  // Pin k of "in" is bit k mod 32 of word k / 32; an unknown pin keeps its
  // bit of the previous event.
  void packInputs() {
    const MIFconnection& in = *call_->conn[0];
    for (int w = 0; w < inWords_; ++w) {
      // The word is built in a local and stored when complete, because on the first call the
      // previous word read in the loop is the very word being replaced.
      std::uint32_t word = 0;
      // The upper bound stops a partly used last word at its last pin: with 40 pins, word 1 covers
      // pins 39 down to 32 and its upper 24 bits stay 0.
      for (int k = std::min(inPins_, 32 * w + 32) - 1; k >= 32 * w; --k) {
        const std::uint32_t bit = 1u << (k % 32);
        const int state = in.port[static_cast<std::size_t>(k)]->eventInput->state;
        if (state == STATE_1 || (state == STATE_U && (previousInputWords[w] & bit)))
          word |= bit;
      }
      inputWords[w] = word;
    }
  }

  std::uint32_t inputBits(int word, unsigned firstBit, unsigned lastBit) override {
    return bits(inputWords, word, firstBit, lastBit);
  }
  std::uint32_t previousInputBits(int word, unsigned firstBit, unsigned lastBit) override {
    return bits(previousInputWords, word, firstBit, lastBit);
  }

  // Updates the words first and then posts only the pins that changed. The whole range is handled
  // in the word of firstPin, so it must not cross a multiple of 32. Bit 0 of value and of enable
  // belongs to firstPin.
  void setOutputs(std::uint32_t value, unsigned firstPin, unsigned lastPin, double delay,
                  std::uint32_t enable) override {
    const unsigned n = static_cast<unsigned>(outPins_);
    // A range starting beyond the instance's pins is ignored, and one that runs past them is cut
    // at the last pin.
    if (firstPin >= n || lastPin < firstPin)
      return;
    lastPin = std::min(lastPin, n - 1);
    const unsigned w = firstPin / 32, shift = firstPin % 32;
    // For pins 34 to 36, w is 1, shift is 2 and the mask is 7 << 2, or binary 11100.
    const std::uint32_t mask = lowBits(lastPin - firstPin + 1) << shift;
    // The enables are stored before the levels because the next step chooses each level by its new
    // enable.
    enableWords[w] = (enableWords[w] & ~mask) | ((enable << shift) & mask);
    const std::uint32_t on = enableWords[w];
    // An enabled pin takes the new value, while a disabled one keeps its level of the previous
    // event. If value bits are 11, enable bits 01 and the previous levels 00, the result is 01.
    const std::uint32_t driven = ((value << shift) & on) | (previousOutputWords[w] & ~on);
    outputWords[w] = (outputWords[w] & ~mask) | (driven & mask);
    // A change of the enable alone counts too; otherwise a pin released at an unchanged level
    // would never be posted with its new strength.
    const std::uint32_t changed =
        mask & ((outputWords[w] ^ previousOutputWords[w]) | (enableWords[w] ^ previousEnableWords[w]));
    if (!initialising && !changed)
      return;
    const double minSink = realParam(call_, kMinSink), maxSource = realParam(call_, kMaxSource);
    for (unsigned pin = firstPin; pin <= lastPin; ++pin) {
      const std::uint32_t bit = 1u << (pin % 32);
      // Skipped pins keep the changed flag cleared by clearChanged(), so their delay and state are
      // not touched.
      if (!initialising && !(changed & bit))
        continue;
      MIFport& port = portOf(call_, 1, static_cast<int>(pin));
      // Only the port gets the state returned by driveChecked. The output word keeps the
      // definition's own level, which is what the next event is compared with.
      const int state = driveChecked(outputWords[w] & bit ? STATE_1 : STATE_0, port, minSink, maxSource);
      writeOutput(port, state, enableWords[w] & bit ? STRENGTH_S : STRENGTH_Z);
      port.intrinsicDelay = delay;
      port.outputDelay = 0.0;
      port.changed = true;
    }
  }
  // Asks the engine for another event of this instance at the given time, which brings it back
  // into dLogicBlock().
  void callAt(double time) override { cm_event_queue_func(call_->instance, time, nullptr); }
  // The text goes through "%s" so that a percent sign in a message is not read as a format.
  void warning(const std::string& message) override { devif_Warning(circuit_, "%s", message.c_str()); }
  void error(const std::string& message) override { devif_Error(circuit_, "%s", message.c_str()); }

  // Has to run before an evaluation, because setOutputs() only ever raises the flag.
  void clearChanged() {
    for (int pin = 0; pin < outPins_; ++pin)
      portOf(call_, 1, pin).changed = false;
  }
  int inputPins() const { return inPins_; }
  int outputPins() const { return outPins_; }

  std::uint32_t *inputWords, *previousInputWords, *outputWords, *previousOutputWords, *enableWords,
      *previousEnableWords;
  // Makes setOutputs() post every pin in its range, changed or not. It is set for the first call
  // and for events at time 0.
  bool initialising = false;

private:
  // Words the instance does not have read as 0: a definition's pins are
  // never read outside the instance's inputs.
  std::uint32_t bits(const std::uint32_t* words, int word, unsigned firstBit, unsigned lastBit) const {
    if (word < 0 || word >= inWords_ || lastBit < firstBit || firstBit > 31)
      return 0;
    // Bits 4 to 7 are the word shifted right by 4 and masked with binary 1111. A lastBit above 31
    // is cut to 31.
    return (words[word] >> firstBit) & lowBits(std::min(lastBit, 31u) - firstBit + 1);
  }

  Circuit* circuit_;
  Mif_Private_t* call_;
  int inPins_ = 0, outPins_ = 0, inWords_ = 1;
};

// The context borrows the block's values and the address of the host, so both must outlive the
// evaluation it is used for.
LogicRunContext runContext(Circuit* circuit, Mif_Private_t* call, StaticBlock& block, LogicBlockInst& host) {
  LogicRunContext run;
  run.time = call->time;
  run.digMinTime = circuit->optionBlock->digMinTime;
  run.outDelay = realParam(call, kOutDelay);
  run.regDelay = realParam(call, kRegDelay);
  run.minClock = realParam(call, kMinClock);
  run.holdTime = realParam(call, kHoldTime);
  run.setupTime = realParam(call, kSetupTime);
  run.userValues = block.values();
  run.userCount = block.userCount;
  // The device values start right after the user values, in the layout that initialise() fills.
  run.deviceValues = block.values() + block.userCount;
  run.deviceCount = block.deviceCount;
  run.traceFile = block.traceFile;
  run.host = &host;
  run.instanceName = call->instanceName ? call->instanceName : "";
  return run;
}

// Null means the instance gave no text, which lets initialise() fall back to the model's
// parameter.
const char* givenText(const MIFinstVarData& var) {
  return var.given && !var.element.empty() ? var.element[0].stringValue : nullptr;
}

// The first call: loads, static block, the definition's copy, initial outputs.
void initialise(Circuit* circuit, Mif_Private_t* call) {
  MIFinstance* instance = call->instance;
  for (const auto& port : call->conn[0]->port) {
    port->inputLoad = realParam(call, kInputLoad);
    port->sourceCurrent = realParam(call, kSourceCurrent);
    port->sinkCurrent = realParam(call, kSinkCurrent);
  }
  const MIFparamData& user = *call->param[kUser];
  const MIFinstVarData& deviceUser = *call->instVar[kInstanceUser];
  // Both counts are needed before the allocation, as struct and values share one block.
  const int userCount = user.isNull ? 0 : user.size;
  const int deviceCount = deviceUser.given ? deviceUser.size : 0;
  auto* block = static_cast<StaticBlock*>(cm_static_alloc_func(
      instance, static_cast<int>(sizeof(StaticBlock) + sizeof(double) * static_cast<std::size_t>(userCount + deviceCount))));
  if (!block)
    return;
  block->userCount = userCount;
  block->deviceCount = deviceCount;

  const LogicDefinition* compiled = nullptr;
  // When both are set, "def" wins over "file".
  if (!call->param[kDef]->isNull)
    compiled = static_cast<const LogicDefinition*>(call->param[kDef]->element[0].pointerValue);
  else if (!call->param[kFile]->isNull)
    compiled = static_cast<const LogicDefinition*>(call->param[kFile]->element[0].pointerValue);
  else
    devif_Error(circuit, "No definition for logic block '%s'", call->instanceName);
  LogicDefinitionStore* store = storeOf(circuit, instance->model->type);
  // The block stays without a definition here, so later calls return early and the outputs are
  // left alone.
  if (!compiled || !store)
    return;
  // The copy of an earlier set-up goes first, with its trace file. A blank
  // name (the model's default) opens no file.
  const std::string instanceName = call->instanceName ? call->instanceName : "";
  store->drop(instanceName);
  // The instance's own trace file takes precedence over the model's.
  const char* traceName = givenText(*call->instVar[kInstanceTraceFile]);
  if (!traceName && !call->param[kTraceFile]->isNull)
    traceName = call->param[kTraceFile]->element[0].stringValue;
  // The span of blanks and tabs equals the length only for an empty or blank name.
  if (traceName && std::strspn(traceName, " \t") != std::strlen(traceName)) {
    // Two blocks tracing into one file would each replace the other's trace.
    const YString path(unquoted(traceName));
    // The claim comes before the open, since opening with "w" would already empty a file that
    // another block is writing. After a refused claim the open is skipped and traceFile stays
    // null.
    YString failure = sp_ClaimRunOutput(path, "trace file", YString("logic block '" + instanceName + "'"));
    if (failure.isEmpty())
      block->traceFile = sp_OpenOutputStream(path, "w", "trace file", failure);
    if (!block->traceFile) {
      devif_Error(circuit, "Logic block '%s': %s", call->instanceName, failure);
      return;
    }
  }

  // Each word takes 4 bytes, so 40 output pins need 8. The enables use the same size as the
  // outputs because they share the pin numbering.
  const int inBytes = 4 * wordsOf(pinsOf(*call->conn[0])), outBytes = 4 * wordsOf(pinsOf(*call->conn[1]));
  cm_event_alloc_func(instance, 0, inBytes);
  cm_event_alloc_func(instance, 1, outBytes);
  cm_event_alloc_func(instance, 2, outBytes);
  // Only the model's values are multiplied by user_scale; the instance's own values are taken as
  // given.
  for (int i = 0; i < userCount; ++i)
    block->values()[i] = realParam(call, kUserScale) * user.element[static_cast<std::size_t>(i)].realValue;
  for (int i = 0; i < deviceCount; ++i)
    block->values()[userCount + i] = deviceUser.element[static_cast<std::size_t>(i)].realValue;

  LogicBlockInst host(circuit, call);
  if (!host.ready())
    return;
  // Starting from zero gives every pin a low level and a cleared enable. During this call these
  // words also serve as the previous ones, so a pin that is disabled at first keeps the level 0.
  std::memset(host.outputWords, 0, static_cast<std::size_t>(outBytes));
  std::memset(host.enableWords, 0, static_cast<std::size_t>(outBytes));
  host.packInputs();
  // The compiled definition is shared by the model's instances and passed as const; registers and
  // trace belong to the copy made here under the instance's name.
  block->definition = store->instantiate(*compiled, instanceName, block->traceFile);
  LogicRunContext run = runContext(circuit, call, *block, host);
  run.time = 0.0;
  albInitialise(*block->definition, run);
  // The initial outputs are posted only when the definition's ports pass the check against the pin
  // counts. An input without pins is counted as 1, in line with the single word allocated for it.
  if (albCheckPorts(*block->definition, std::max(1, host.inputPins()), host.outputPins(), run)) {
    host.clearChanged();
    host.initialising = true;
    albEvaluate(*block->definition, run, true);
  }
}

void dLogicBlock(Circuit* circuit, Mif_Private_t* call) {
  if (call->init) {
    initialise(circuit, call);
    return;
  }
  auto* block = static_cast<StaticBlock*>(cm_static_get_ptr_func(call->instance));
  // Covers instances whose set-up stopped early; their ports are not touched.
  if (!block || !block->definition)
    return;
  LogicBlockInst host(circuit, call);
  if (!host.ready())
    return;
  // At time 0 every output that the definition sets is posted, even if it equals the previous
  // event's value.
  host.initialising = call->time == 0.0;
  host.packInputs();
  host.clearChanged();
  albEvaluate(*block->definition, runContext(circuit, call, *block, host), false);
}

// Every instance's definition of the models, for accept and roll-back.
template <class Visit> void eachDefinition(DEVmodel* models, Visit visit) {
  // Walks all models of the type and all their instances. The static block may be missing or lack
  // a definition after a failed set-up, and such instances are passed over.
  for (DEVmodel* model = models; model; model = model->next)
    for (DEVinstance* i = model->instances; i; i = i->next)
      if (auto* block = static_cast<StaticBlock*>(mifInstance(i)->staticData); block && block->definition)
        visit(*block->definition);
}

// The registers live in the definition copies and not in the engine's event slots, so the copies
// have to be told separately that a time point was accepted.
int acceptTimePoint(Circuit*, DEVmodel* models) {
  eachDefinition(models, [](LogicDefinition& d) { albAccept(d); });
  return OK;
}

// The counterpart of acceptTimePoint(): hands the given time to each copy so that its registers
// can be rolled back.
int beginTimePoint(Circuit*, DEVmodel* models, double time) {
  eachDefinition(models, [time](LogicDefinition& d) { albRollBack(d, time); });
  return OK;
}

struct LogicBlockModel {
  CML_SPICEdev device;
  CodeModelRegistration registration;
  LogicBlockModel() {
    MIFregisterCodeModel(registration, device,
                         {dLogicBlock, nullptr, nullptr, loadDefinition, "d_logic_block", "arbitrary logic block", 2,
                          kParamCount, 2, kInstanceParms, kModelParms, kConnections, kParamInfo, kInstVarInfo});
    // These entries are not part of the registration list and are set on the device itself.
    // Without createTypeData there would be no store, and loadDefinition() would return E_NOMEM.
    device.cmAcceptHook = acceptTimePoint;
    device.cmTimePointHook = beginTimePoint;
    device.DEVcreateTypeData = createTypeData;
  }
};

// Constructing this static object registers the model, and its device and registration members
// then last until the program ends.
LogicBlockModel dLogicBlockModel;

} // namespace

// The records a code model works with: port types, the value slot of port
// inputs and outputs, connections with their ports, model parameters,
// instance variables, the code-model instance and model records, and the
// call record handed to every call of a model function.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kernel/Precision.h"
#include "kernel/device/DEVinstance.h"
#include "kernel/device/DEVmodel.h"
#include "kernel/device/IFterminalInfo.h"
#include "kernel/device/PortRecord.h"

class Circuit;
struct DigitalValue; // the event-driven engine's value of a digital node

// Port types; the names are those of the connection tables and the netlist.
enum MIFportType : std::int32_t {
  MIF_VOLTAGE = 0,            // "v"
  MIF_DIFF_VOLTAGE = 1,       // "vd"
  MIF_CURRENT = 2,            // "i"
  MIF_DIFF_CURRENT = 3,       // "id"
  MIF_VSOURCE_CURRENT = 4,    // current of a named voltage source (input only)
  MIF_CONDUCTANCE = 5,        // "g"
  MIF_DIFF_CONDUCTANCE = 6,   // "gd"
  MIF_RESISTANCE = 7,         // single-ended resistance
  MIF_DIFF_RESISTANCE = 8,    // "hd"
  MIF_DIGITAL = 9,            // "d", event-driven
  MIF_USER_DEFINED = 10,      // user-defined event port
};

inline constexpr bool mifIsEventType(int type) { return type == MIF_DIGITAL || type == MIF_USER_DEFINED; }
inline constexpr bool mifIsDifferential(int type) {
  return type == MIF_DIFF_VOLTAGE || type == MIF_DIFF_CURRENT || type == MIF_DIFF_CONDUCTANCE ||
         type == MIF_DIFF_RESISTANCE;
}
inline constexpr bool mifIsVoltageInput(int type) {
  return type == MIF_VOLTAGE || type == MIF_DIFF_VOLTAGE || type == MIF_CONDUCTANCE || type == MIF_DIFF_CONDUCTANCE;
}
inline constexpr bool mifIsCurrentInput(int type) {
  return type == MIF_CURRENT || type == MIF_DIFF_CURRENT || type == MIF_VSOURCE_CURRENT || type == MIF_RESISTANCE ||
         type == MIF_DIFF_RESISTANCE;
}
inline constexpr bool mifIsVoltageOutput(int type) {
  return type == MIF_VOLTAGE || type == MIF_DIFF_VOLTAGE || type == MIF_RESISTANCE || type == MIF_DIFF_RESISTANCE;
}
inline constexpr bool mifIsCurrentOutput(int type) {
  return type == MIF_CURRENT || type == MIF_DIFF_CURRENT || type == MIF_CONDUCTANCE || type == MIF_DIFF_CONDUCTANCE;
}

// A number in the precision of the load that wrote it.
union alignas(16) MIFnumber {
  double d;
  Real80 e;
  Quad q;
};

// The member of a slot that holds a value of precision T.
template <class T> T& mifNumber(MIFnumber& n);
template <> inline double& mifNumber<double>(MIFnumber& n) { return n.d; }
template <> inline Real80& mifNumber<Real80>(MIFnumber& n) { return n.e; }
template <> inline Quad& mifNumber<Quad>(MIFnumber& n) { return n.q; }

// The outputPrecision code of a precision: 1 double, 2 80-bit, 3 binary128.
template <class T> inline constexpr int mifPrecisionCode = std::is_same_v<T, double> ? 1 : std::is_same_v<T, Real80> ? 2 : 3;

struct MIFcomplex {
  double real;
  double imag;
};

// The four matrix cells of one stamp, in the precision of the cells.
template <class Cell> struct MIFcells {
  Cell* cell[4] = {};
};

// One port of a connection: its type and nodes (given by the netlist), the
// input the load reads and the output, partial derivatives and AC gains the
// model writes, and the equations and cells bound at setup.
struct MIFport {
  std::int32_t type = 0;
  const char* typeName = nullptr;
  const char* sourceName = nullptr; // MIF_VSOURCE_CURRENT: the controlling source
  bool isNull = false;
  std::int32_t posNode = 0;
  std::int32_t negNode = 0;

  MIFnumber input{};
  MIFnumber output{};
  std::int32_t outputPrecision = 0;
  // Output ports: per connection of the instance (filled for input ones), per
  // port of it: d output / d input, and the AC gain from that input.
  std::vector<std::vector<MIFnumber>> partial;
  std::vector<std::vector<MIFcomplex>> acGain;
  std::int32_t inputState = 0; // state slot of an analogue input

  std::int32_t branch = 0;      // branch current of a voltage-like output
  std::int32_t inputBranch = 0; // branch whose current a current-like input reads
  std::int32_t branchRhs = 0;
  std::int32_t inputBranchRhs = 0;
  std::int32_t posRhs = 0;
  std::int32_t negRhs = 0;
  MIFcells<Real80> branchCells;
  MIFcells<Real80> inputBranchCells;
  std::vector<std::vector<MIFcells<Real80>>> controlElements;
  MIFcells<Quad> quadBranchCells;
  MIFcells<Quad> quadInputBranchCells;
  std::vector<std::vector<MIFcells<Quad>>> quadControlElements;

  // Event ports: `~` on the netlist line; the node value read and the value
  // written (set by the event-driven engine); the output's change flag and
  // delays, the loads the port declares and the node totals it sees.
  bool invert = false;
  const DigitalValue* eventInput = nullptr;
  DigitalValue* eventOutput = nullptr;
  bool changed = false;
  double intrinsicDelay = 0.0; // the engine adds the load-dependent part
  double outputDelay = 0.0;    // when not 0, the whole delay
  double inputLoad = 0.0;
  double sourceCurrent = 0.0;
  double sinkCurrent = 0.0;
  double totalLoad = 0.0;
  double totalSourceCurrent = 0.0;
  double totalSinkCurrent = 0.0;
  std::int64_t fanout = 0;
  std::int32_t eventNode = -1;
  std::int32_t outputSlot = 0;
  std::int32_t outputIndex = -1;
};

// One connection of an instance, built from the model's connection row; the
// netlist entry fills isNull, size and the ports.
struct MIFconnection {
  const char* name = nullptr;
  const char* description = nullptr;
  bool isNull = true;
  bool isInput = false;
  bool isOutput = false;
  std::int32_t size = 0;
  std::vector<std::unique_ptr<MIFport>> port;
};

// One element of a parameter or instance variable.
union MIFvalue {
  std::int32_t boolValue;
  std::int32_t intValue;
  double realValue;
  MIFcomplex complexValue;
  char* stringValue; // owned
  void* pointerValue; // belongs to the code model
};

enum MIFvalueType : std::int32_t {
  MIF_BOOLEAN = 0,
  MIF_INTEGER = 1,
  MIF_REAL = 2,
  MIF_COMPLEX = 3,
  MIF_STRING = 4,
  MIF_POINTER = 5,
};

// The value of one model parameter; isNull stays set for a default.
struct MIFparamData {
  MIFparamData();
  ~MIFparamData();
  MIFparamData(const MIFparamData&) = delete;
  MIFparamData& operator=(const MIFparamData&) = delete;
  // Gives the parameter n elements, freeing the strings of those dropped.
  void resize(int n);

  std::int32_t isNull = 1;
  std::int32_t size = 1;
  std::vector<MIFvalue> element;
  std::int32_t valueType = 0;
};

// The value of one instance variable: a scalar of one element, or an array
// empty until set.
struct MIFinstVarData {
  ~MIFinstVarData();
  std::int32_t size = 1;
  std::vector<MIFvalue> element;
  std::int32_t given = 0;
  std::int32_t valueType = 0;
};

// Static description of a model parameter (one row per model parameter).
struct MIFparamInfo {
  const char* name;
  const char* description;
  std::int32_t valueType; // MIFvalueType
  std::int32_t hasDefault;
  std::int32_t defaultBool;
  std::int32_t defaultInt;
  double defaultReal;
  MIFcomplex defaultComplex;
  const char* defaultString;
  std::int32_t isArray;
  std::int32_t arraySizeConnection; // the connection whose port count sizes an unset array
  std::int32_t nullAllowed;         // the parameter may be left out
};

// Static description of an instance variable (one row per instance parameter).
struct MIFinstVarInfo {
  const char* name;
  const char* description;
  std::int32_t valueType;
  std::int32_t isArray;
};

// One analogue state reservation of an instance: its first state index is
// given at setup.
struct MIFstateAlloc {
  std::uint32_t tag;
  std::int32_t firstState;
  std::uint32_t slots;
  std::int32_t bytes;
  std::int16_t elementSize;
};

struct MIFconvCheck {
  std::int64_t offset;
  double last;
};

// The code-model instance record: the generic header, then the instance's
// connections, instance variables, state reservations and setup results.
struct MIFinstance : DEVinstance {
  MIFinstance(Circuit* circuit, DEVmodel* owner, const char* instanceName);
  ~MIFinstance();

  std::vector<std::unique_ptr<MIFconnection>> connections;
  std::vector<MIFconnection*> conn; // the call record's view of `connections`
  std::vector<std::unique_ptr<MIFinstVarData>> instVars;
  std::vector<MIFinstVarData*> instVar;

  std::vector<MIFstateAlloc> stateAllocs;
  std::vector<std::int64_t> integratedOffsets; // byte offsets from the start of state vector 0
  std::vector<std::int32_t> truncIndexes;
  std::vector<MIFconvCheck> convChecks;

  std::int32_t hasAnalog = 0;
  std::int32_t hasEvent = 0;
  void* staticData = nullptr; // 16-byte aligned, owned
  std::vector<IFterminalInfo> terminalRecords;
  std::vector<double> pendingBreaks; // times asked for during the latest load
  std::int32_t loadedOnce = 0;
  bool calledOnce = false;
  std::uint8_t quadBound = 0;
  bool terminalRecordsBuilt = false;
  std::vector<MIFportInfo> portInfo;
  std::vector<std::int32_t> terminalNodes;
  std::int32_t eventIndex = -1; // position among the event-driven engine's instances
  void* eventData = nullptr;    // that engine's data of the circuit
};

// The code-model model record: the generic header, then the parameters.
struct MIFmodel : DEVmodel {
  MIFmodel(Circuit* circuit, int typeIndex, const char* modelName);
  std::vector<std::unique_ptr<MIFparamData>> params;
  std::vector<MIFparamData*> param; // the call record's view of `params`
  std::int32_t hasAnalog = 0;
  std::int32_t hasEvent = 0;
  // The instances with analogue ports, in list order, as set-up found them:
  // only they have integrated or checked states and breakpoint requests, so
  // the per-iteration and per-time-point walks pass the event-only ones by.
  std::vector<MIFinstance*> analogInstances;
  // Event-only instances that asked for a breakpoint since the last accept;
  // no analogue load clears their requests, so the accept does.
  std::vector<MIFinstance*> eventBreakRequests;
};

inline MIFinstance* mifInstance(DEVinstance* instance) { return static_cast<MIFinstance*>(instance); }
inline MIFmodel* mifModel(DEVmodel* model) { return static_cast<MIFmodel*>(model); }

enum MIFanalysisType : std::int32_t { MIF_DC = 0, MIF_AC = 1, MIF_TRAN = 2, MIF_SETUP = 3 };

// The call record of a model function.
struct Mif_Private_t {
  std::int32_t init = 0;        // first call since the instance was created
  bool allocateStates = false;  // the setup call: reserve analogue states and return
  std::int32_t analysisType = 0; // MIFanalysisType
  std::int32_t callKind = 0;    // 0 analogue load, 1 event call
  double time = 0.0;
  double frequency = 0.0;       // angular, in AC
  double temperature = 0.0;     // degrees Celsius
  double timePoints[8] = {};    // transient: the present and seven previous times
  std::int32_t numConn = 0;
  MIFconnection** conn = nullptr;
  std::int32_t numParam = 0;
  MIFparamData** param = nullptr;
  std::int32_t numInstVar = 0;
  MIFinstVarData** instVar = nullptr;
  const char* instanceName = nullptr;
  bool paramsUnchanged = false; // nothing set since the last call: derived values may be kept
  MIFinstance* instance = nullptr;

  // Points the record at an instance's connections, its model's parameters
  // and its instance variables.
  void pointAt(MIFmodel& model, MIFinstance& of) {
    numConn = static_cast<std::int32_t>(of.conn.size());
    conn = of.conn.data();
    numParam = static_cast<std::int32_t>(model.param.size());
    param = model.param.data();
    numInstVar = static_cast<std::int32_t>(of.instVar.size());
    instVar = of.instVar.data();
    instanceName = of.name;
    instance = &of;
  }
};

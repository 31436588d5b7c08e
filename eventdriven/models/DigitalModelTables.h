// What the digital code models share: their parameter tables built from one
// row per parameter, their digital connection rows, the drive check of
// outputs against the loads of their node, reads of parameters and ports
// from the call record, the registration of a model, and the load weight a
// model sets on its descriptor when the code models are installed.
#pragma once

#include <initializer_list>
#include <vector>

#include "codemodels/CodeModelDescriptor.h"
#include "eventdriven/DigitalValue.h"
#include "platform/support/YString.h"

struct DigitalParamRow {
  const char* name;
  std::int32_t valueType; // MIF_REAL, MIF_BOOLEAN, MIF_INTEGER or MIF_STRING
  double real;            // the default of a real, boolean or integer
  const char* string;     // the default of a string
  const char* description;
};

// The netlist's and the model function's parameter tables of one model.
struct DigitalParamTables {
  explicit DigitalParamTables(std::initializer_list<DigitalParamRow> rows);
  int count() const { return static_cast<int>(netlist.size()); }
  std::vector<IFparamInfo> netlist;
  std::vector<MIFparamInfo> model;
};

// The rows that many digital models have alike, with one default and text;
// a model whose row differs in either keeps its own.
namespace digital_row {
inline constexpr DigitalParamRow kRiseDelay{"rise_delay", MIF_REAL, 1e-9, nullptr, "rise delay"};
inline constexpr DigitalParamRow kFallDelay{"fall_delay", MIF_REAL, 1e-9, nullptr, "fall delay"};
inline constexpr DigitalParamRow kInputLoad{"input_load", MIF_REAL, 1e-12, nullptr, "input load value (F)"};
inline constexpr DigitalParamRow kFamily{"family", MIF_STRING, 0, nullptr, "Logic family"};
inline constexpr DigitalParamRow kInFamily{"in_family", MIF_STRING, 0, nullptr, "Input logic family"};
inline constexpr DigitalParamRow kOutFamily{"out_family", MIF_STRING, 0, nullptr, "Output logic family"};
inline constexpr DigitalParamRow kOutRes{"out_res", MIF_REAL, 100, nullptr, "Digital output resistance"};
inline constexpr DigitalParamRow kMinSink{"min_sink", MIF_REAL, -0.001, nullptr, "Minimum sink current"};
inline constexpr DigitalParamRow kMaxSource{"max_source", MIF_REAL, 0.001, nullptr, "Maximum source current"};
inline constexpr DigitalParamRow kSinkCurrent{"sink_current", MIF_REAL, 0, nullptr, "Input sink current"};
inline constexpr DigitalParamRow kSourceCurrent{"source_current", MIF_REAL, 0, nullptr, "Input source current"};
inline constexpr DigitalParamRow kOutResPos{"out_res_pos", MIF_REAL, 100, nullptr, "Digital output res - pos"};
inline constexpr DigitalParamRow kOutResNeg{"out_res_neg", MIF_REAL, 100, nullptr, "Digital output res - neg"};
} // namespace digital_row

inline const std::int32_t kDigitalTypes[] = {MIF_DIGITAL};
inline const char* const kDigitalTypeNames[] = {"d"};

constexpr MIFconnInfo digitalConnection(const char* name, const char* description, MIFdirection direction,
                                        bool isArray = false) {
  return MIFconnInfo{name, description, direction, MIF_DIGITAL, "d", 1, kDigitalTypes, kDigitalTypeNames,
                     isArray, isArray, isArray ? 2 : 0, false, 0, false};
}

inline double realParam(const Mif_Private_t* call, int index) { return call->param[index]->element[0].realValue; }
inline bool boolParam(const Mif_Private_t* call, int index) { return call->param[index]->element[0].boolValue != 0; }
inline int intParam(const Mif_Private_t* call, int index) { return call->param[index]->element[0].intValue; }
inline MIFport& portOf(const Mif_Private_t* call, int connection, int port = 0) {
  return *call->conn[connection]->port[static_cast<std::size_t>(port)];
}
inline int inputState(const Mif_Private_t* call, int connection, int port = 0) {
  return portOf(call, connection, port).eventInput->state;
}

// An output state checked against the loads of its node: a 1 whose node
// draws more source current than max_source, or a 0 whose node sinks more
// than min_sink (both totals signed), becomes unknown.
inline int driveChecked(int state, const MIFport& output, double minSink, double maxSource) {
  if (state == STATE_1 && output.totalSourceCurrent > maxSource)
    return STATE_U;
  if (state == STATE_0 && minSink > output.totalSinkCurrent)
    return STATE_U;
  return state;
}

inline void writeOutput(MIFport& output, int state, int strength) {
  output.eventOutput->state = state;
  output.eventOutput->strength = strength;
}

// A digital code model with its functions, its parameter table and its
// connections, registered for as long as the object lives.
struct DigitalModel {
  CML_SPICEdev device;
  CodeModelRegistration registration;
  // A model with a double-precision function only.
  DigitalModel(CodeModelFunction function, const char* name, const char* description, const DigitalParamTables& params,
               const MIFconnInfo* connections, int numConn)
      : DigitalModel({function, nullptr, nullptr}, name, description, params, connections, numConn) {}
  // A model with a function for each precision: double, 80-bit and quad.
  DigitalModel(const CodeModelFunction (&functions)[3], const char* name, const char* description,
               const DigitalParamTables& params, const MIFconnInfo* connections, int numConn) {
    MIFregisterCodeModel(registration, device,
                         {functions[0], functions[1], functions[2], nullptr, name, description, 0, params.count(),
                          numConn, nullptr, params.netlist.data(), connections, params.model.data(), nullptr});
  }
};

// The install-time hook of a model with its own load weight: sets `weight`
// on the descriptor being installed when that is the model `name`.
inline void setLoadWeight(void* device, const char* name, double weight) {
  CML_SPICEdev& d = *static_cast<CML_SPICEdev*>(device);
  if (d.name && sp_EqualNoCase(d.name, name))
    d.weight = weight;
}

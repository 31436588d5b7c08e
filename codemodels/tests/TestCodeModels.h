// Code models of the tests, registered on first use:
// - "test_cubic": an array of inputs and an array of outputs of every
//   analogue type; each output is gain * sum(x + 0.1 x^3) over the inputs,
//   with exact partial derivatives and those as AC gains; also reserves two
//   wide states and one double state;
// - "test_event": one digital input, one analogue output;
// - "test_digital": one digital input, one digital output.
#pragma once

#include <cmath>
#include <type_traits>

#include "codemodels/CodeModelDescriptor.h"
#include "codemodels/CodeModelPorts.h"
#include "codemodels/CodeModelServices.h"

namespace test_code_models {

// Parallel to kAnalogNames: entry i of one belongs to entry i of the other. Both connections below
// use the pair with a count of 7, so a type added here needs its name at the same position and a
// new count in both rows.
inline const std::int32_t kAnalogTypes[] = {MIF_VOLTAGE,     MIF_DIFF_VOLTAGE,     MIF_CURRENT,       MIF_DIFF_CURRENT,
                                            MIF_CONDUCTANCE, MIF_DIFF_CONDUCTANCE, MIF_DIFF_RESISTANCE};
inline const char* const kAnalogNames[] = {"v", "vd", "i", "id", "g", "gd", "hd"};
inline const MIFconnInfo kCubicConnections[] = {
    {"in", "inputs", MIF_IN, MIF_VOLTAGE, "v", 7, kAnalogTypes, kAnalogNames, true, false, 0, false, 0, false},
    {"out", "outputs", MIF_OUT, MIF_VOLTAGE, "v", 7, kAnalogTypes, kAnalogNames, true, false, 0, false, 0, false}};
// The second field numbers the rows 0 to 3, in the same order as kCubicParamInfo, and the instance
// variable "probe" continues at 4. The order matters because cubic reads the gain by position, as
// param[0].
inline const IFparamInfo kCubicModelParms[] = {
    {"gain", 0, 0x3004, "PT_UNKNOWN", IFparamDefault::ofReal(0.5), -1, 0, 0, "gain"},
    {"tag", 1, 0x3020, "PT_UNKNOWN", IFparamDefault::ofInteger(0), -1, 0, 0, "a text"},
    {"table", 2, 0x3104, "PT_UNKNOWN", IFparamDefault::ofReal(0), -1, 0, 0, "one value per input"},
    {"out_res", 3, 0x3004, "PT_UNKNOWN", IFparamDefault::ofReal(0), -1, 0, 0, "unused"}};
inline const MIFparamInfo kCubicParamInfo[] = {
    {"gain", "gain", MIF_REAL, 1, 0, 0, 0.5, {}, nullptr, 0, 0, 1},
    {"tag", "a text", MIF_STRING, 0, 0, 0, 0.0, {}, nullptr, 0, 0, 1},
    {"table", "one value per input", MIF_REAL, 1, 0, 0, 7.0, {}, nullptr, 1, 0, 1},
    {"out_res", "unused", MIF_REAL, 1, 0, 0, 0.0, {}, nullptr, 0, 0, 1}};
inline const IFparamInfo kCubicInstanceParms[] = {
    {"probe", 4, 0x3004, "PT_UNKNOWN", IFparamDefault::ofReal(0), -1, 0, 0, "an instance variable"}};
inline const MIFinstVarInfo kCubicInstVars[] = {{"probe", "an instance variable", MIF_REAL, 0}};

// One body serves double, Real80 and Quad. With gain 0.5 and inputs 1 and 2, the terms are 1.1 and
// 2.8, so every output is 0.5 * 3.9 = 1.95 and the partials are 0.65 and 1.1.
template <class T> void cubic(Circuit*, Mif_Private_t* call) {
  // A reservation call ends here, before any parameter or port is touched.
  if (call->allocateStates) {
    cm_analog_state_alloc_double_func(call->instance, 0, 1);
    cm_analog_state_alloc_wide_func(call->instance, 1, 1);
    cm_analog_state_alloc_double_func(call->instance, 0, 5); // the tag is taken: no new reservation
    return;
  }
  // The gain is held as a double in every precision and widened to T where it is used.
  const double gain = call->param[0]->element[0].realValue;
  MIFconnection& in = *call->conn[0];
  MIFconnection& out = *call->conn[1];
  for (int o = 0; o < out.size; ++o) {
    MIFport& port = *out.port[static_cast<std::size_t>(o)];
    // Restarted for each output, so all outputs get the same value rather than a running total;
    // with no inputs the output is 0.
    T sum = 0;
    for (int j = 0; j < in.size; ++j) {
      const T x = cmInput<T>(*in.port[static_cast<std::size_t>(j)]);
      sum += x + T(0.1) * x * x * x;
      // Derivative of gain * (x + 0.1 x^3) by this input alone; the other inputs add nothing to it
      // because the sum has no cross terms.
      const T slope = static_cast<T>(gain) * (1 + T(0.3) * x * x);
      cmSetPartial<T>(port, 0, j, slope);
      // The model has no reactance, so the AC gain is the real slope at the present inputs,
      // narrowed to double for MIFcomplex.
      if (call->analysisType == MIF_AC)
        cmSetAcGain(port, 0, j, MIFcomplex{static_cast<double>(slope), 0.0});
    }
    cmSetOutput<T>(port, static_cast<T>(gain) * sum);
  }
}

inline const std::int32_t kDigital[] = {MIF_DIGITAL};
inline const char* const kDigitalNames[] = {"d"};
inline const std::int32_t kVoltage[] = {MIF_VOLTAGE};
inline const char* const kVoltageNames[] = {"v"};
inline const MIFconnInfo kEventConnections[] = {
    {"in", "input", MIF_IN, MIF_DIGITAL, "d", 1, kDigital, kDigitalNames, false, false, 0, false, 0, false},
    {"out", "output", MIF_OUT, MIF_VOLTAGE, "v", 1, kVoltage, kVoltageNames, false, false, 0, false, 0, false}};

inline const MIFconnInfo kDigitalConnections[] = {
    {"in", "input", MIF_IN, MIF_DIGITAL, "d", 1, kDigital, kDigitalNames, false, false, 0, false, 0, false},
    {"out", "output", MIF_OUT, MIF_DIGITAL, "d", 1, kDigital, kDigitalNames, false, false, 0, false, 0, false}};

// Does nothing, so it writes no output; both the event and the digital test model register it.
inline void eventModel(Circuit*, Mif_Private_t*) {}

inline CML_SPICEdev& cubicModel() {
  static CML_SPICEdev device;
  static CodeModelRegistration registration;
  // The comma expression turns the registration call into a bool initialiser, which the language
  // runs once, on the first call. The counts 1, 4 and 2 are the lengths of the instance, model and
  // connection tables and must change with them.
  static const bool registered = (MIFregisterCodeModel(registration, device,
                                                       {cubic<double>, cubic<Real80>, cubic<Quad>, nullptr,
                                                        "test_cubic", "cubic test model", 1, 4, 2,
                                                        kCubicInstanceParms, kCubicModelParms, kCubicConnections,
                                                        kCubicParamInfo, kCubicInstVars}),
                                  true);
  (void)registered;
  return device;
}

// Only the first of the function slots is filled, so there is no Real80 or Quad variant as
// cubicModel has. Later calls return the same static device.
inline CML_SPICEdev& eventTestModel() {
  static CML_SPICEdev device;
  static CodeModelRegistration registration;
  static const bool registered =
      (MIFregisterCodeModel(registration, device,
                            {eventModel, nullptr, nullptr, nullptr, "test_event", "event test model", 0, 0, 2, nullptr,
                             nullptr, kEventConnections, nullptr, nullptr}),
       true);
  (void)registered;
  return device;
}

// Differs from eventTestModel in its names and in its connection table, where the output is
// digital as well.
inline CML_SPICEdev& digitalTestModel() {
  static CML_SPICEdev device;
  static CodeModelRegistration registration;
  static const bool registered =
      (MIFregisterCodeModel(registration, device,
                            {eventModel, nullptr, nullptr, nullptr, "test_digital", "digital test model", 0, 0, 2,
                             nullptr, nullptr, kDigitalConnections, nullptr, nullptr}),
       true);
  (void)registered;
  return device;
}

} // namespace test_code_models

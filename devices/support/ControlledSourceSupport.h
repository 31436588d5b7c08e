// What the four linear controlled sources share: their ask answers for
// branch currents and powers, the output conductance rule of the current
// outputs, and the name of that conductance's batched entry.
#pragma once

#include <string>

#include "kernel/Circuit.h"
#include "kernel/CktSymbolTable.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/IFparamValue.h"
#include "devices/batch/CapacitorRegistration.h"

inline bool controlledAcOutput(const Circuit* circuit) { return circuit->sweepAnalysisType == 3; }

// The real solution at an equation (the 80-bit vector).
inline double controlledX(const Circuit* circuit, int equation) {
  return static_cast<double>(circuit->solution[equation]);
}
// The complex AC solution at an equation, which the right-hand-side vectors
// hold in AC output.
inline void controlledAcX(const Circuit* circuit, int equation, double* re, double* im) {
  *re = static_cast<double>(circuit->rhs[equation]);
  *im = static_cast<double>(circuit->rhsImag[equation]);
}

// The branch current of a source with its own branch (sign +1 or -1), or
// E_ASKCURRENT in AC output.
inline int askBranchCurrent(const Circuit* circuit, int branch, double sign, IFparamValue* out) {
  if (controlledAcOutput(circuit))
    return E_ASKCURRENT;
  out->setReal(sign * controlledX(circuit, branch));
  return OK;
}

// The output conductance of a current output: with option "pspiceGmin" and
// no "gout" the circuit's gmin takes its place (at setup only). The entry
// exists when "gout" was given or "pspiceGmin" is set; it is named after the
// instance with "_gout" appended.
inline bool outputConductanceWanted(const Circuit* circuit, bool goutGiven) {
  return goutGiven || circuit->optionBlock->pspiceGmin;
}

inline int addOutputConductance(Circuit* circuit, const char* instanceName, int posNode, int negNode, double value,
                                int* handle) {
  const char* name = devif_InternString(circuit, (std::string(instanceName) + "_gout").c_str());
  return CKTcapAddControlled(circuit, posNode, negNode, posNode, negNode, value, handle, name);
}

// The controlling port's hidden current: zero, as a complex value.
inline int askZeroCurrent(IFparamValue* out) {
  out->setComplex(0.0, 0.0);
  return OK;
}

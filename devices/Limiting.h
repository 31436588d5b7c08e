// Newton-step limiting of device controlling voltages: FET gate and
// drain-source voltages and pn-junction voltages, in the three precisions.
#pragma once

#include <cmath>
#include <type_traits>

#include "kernel/Precision.h"

// Each returns the voltage to use and writes its flag: 0 (false) when vnew
// passes unchanged, 1 (true) when a limiting branch was taken. In the 80-bit
// and binary128 forms only vnew carries the wider precision.
double limitGateVoltage(double vnew, double vold, double vto, bool* limited);
double limitDrainSourceVoltage(double vnew, double vold, bool* limited);
double limitJunctionVoltage(double vnew, double vold, double vt, double vcrit, int* limited);

// Whether the pn-junction rule passes vnew unchanged: at or below vcrit, or
// within 2 vt of vold, compared as the rule compares them (binary128 values
// rounded to double first). Inline so that a load pays no call for the usual
// step.
template <class T> bool junctionStepPasses(T vnew, double vold, double vt, double vcrit) {
  using W = std::conditional_t<std::is_same_v<T, Quad>, double, T>;
  const W vn = static_cast<W>(vnew);
  return !(static_cast<double>(vn) > vcrit &&
           static_cast<double>(std::fabs(vn - W(vold))) > static_cast<double>(W(vt) + W(vt)));
}

Real80 limitGateVoltageExt(Real80 vnew, double vold, double vto, bool* limited);
Real80 limitDrainSourceVoltageExt(Real80 vnew, double vold, bool* limited);
Real80 limitJunctionVoltageExt(Real80 vnew, double vold, double vt, double vcrit, int* limited);

Quad limitGateVoltageQuad(Quad vnew, double vold, double vto, bool* limited);
Quad limitDrainSourceVoltageQuad(Quad vnew, double vold, bool* limited);
Quad limitJunctionVoltageQuad(Quad vnew, double vold, double vt, double vcrit, int* limited);

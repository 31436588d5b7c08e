// The limiting rules' entry points in the three precisions.
#include "devices/Limiting.h"

#include "devices/LimitingRules.h"

using limiting_rules::drainSourceVoltage;
using limiting_rules::gateVoltage;
using limiting_rules::junctionVoltage;

// Forwards each call to a rule template in limiting_rules, where the type of vnew alone selects
// the instantiation: double, Real80 or Quad. Nothing is kept between calls, so the caller supplies
// the old voltage each time. Every path writes the flag, so its pointer must be valid.
double limitGateVoltage(double vnew, double vold, double vto, bool* limited) {
  return gateVoltage(vnew, vold, vto, limited);
}
double limitDrainSourceVoltage(double vnew, double vold, bool* limited) {
  return drainSourceVoltage(vnew, vold, limited);
}
// With vt 0.025, vcrit 0.6, vold 0.6 and vnew 1.0, the step of 0.4 exceeds 2 vt, so the result is
// 0.6 + 0.025 ln(17), about 0.671, and the flag is 1.
double limitJunctionVoltage(double vnew, double vold, double vt, double vcrit, int* limited) {
  return junctionVoltage(vnew, vold, vt, vcrit, limited);
}

Real80 limitGateVoltageExt(Real80 vnew, double vold, double vto, bool* limited) {
  return gateVoltage(vnew, vold, vto, limited);
}
Real80 limitDrainSourceVoltageExt(Real80 vnew, double vold, bool* limited) {
  return drainSourceVoltage(vnew, vold, limited);
}
Real80 limitJunctionVoltageExt(Real80 vnew, double vold, double vt, double vcrit, int* limited) {
  return junctionVoltage(vnew, vold, vt, vcrit, limited);
}

Quad limitGateVoltageQuad(Quad vnew, double vold, double vto, bool* limited) {
  return gateVoltage(vnew, vold, vto, limited);
}
Quad limitDrainSourceVoltageQuad(Quad vnew, double vold, bool* limited) {
  return drainSourceVoltage(vnew, vold, limited);
}
Quad limitJunctionVoltageQuad(Quad vnew, double vold, double vt, double vcrit, int* limited) {
  return junctionVoltage(vnew, vold, vt, vcrit, limited);
}

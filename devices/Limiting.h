// Newton-step limiting of device controlling voltages: FET gate and
// drain-source voltages and pn-junction voltages, in the three precisions.
#pragma once

#include "kernel/Precision.h"

// Each returns the voltage to use and writes its flag: 0 (false) when vnew
// passes unchanged, 1 (true) when a limiting branch was taken. In the 80-bit
// and binary128 forms only vnew carries the wider precision.
double limitGateVoltage(double vnew, double vold, double vto, bool* limited);
double limitDrainSourceVoltage(double vnew, double vold, bool* limited);
double limitJunctionVoltage(double vnew, double vold, double vt, double vcrit, int* limited);

Real80 limitGateVoltageExt(Real80 vnew, double vold, double vto, bool* limited);
Real80 limitDrainSourceVoltageExt(Real80 vnew, double vold, bool* limited);
Real80 limitJunctionVoltageExt(Real80 vnew, double vold, double vt, double vcrit, int* limited);

Quad limitGateVoltageQuad(Quad vnew, double vold, double vto, bool* limited);
Quad limitDrainSourceVoltageQuad(Quad vnew, double vold, bool* limited);
Quad limitJunctionVoltageQuad(Quad vnew, double vold, double vt, double vcrit, int* limited);

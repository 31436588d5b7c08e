// The per-point output of node values: real points (operating points, DC
// sweeps, transient points) and complex points (AC), branch currents scaled
// by their instance's multiplier, and the node values printed as text.
#pragma once

#include <complex>
#include <cstdio>

#include "kernel/CktLocalData.h"
#include "kernel/Precision.h"
#include "platform/support/RefArray.h"
#include "platform/support/YVector.h"

class Circuit;
class RunDesc;
struct DEVinstance;

class DumpBlock : public CktLocalData {
public:
  static constexpr const char* kLocalDataName = "DumpBlock";
  explicit DumpBlock(Circuit*) {}

  // Once per circuit: for every equation, the instance that owns it (a branch
  // current's source), or none.
  void buildNodeScales(Circuit* circuit);
  // The multiplier of the instance owning equation i; 1 for the others.
  double nodeScale(int equation) const;
  // The point buffer of `count` values, reused while nothing else shares it.
  RefArray<double>& realBuffer(std::size_t count);
  // Whether a transient point at `time` is kept: a double time axis must be
  // able to tell it from the last point written.
  bool acceptTime(Quad time);

  RefArray<double> realData;
  Quad lastTime = -1.7976931348623157e308;
  YVector<DEVinstance*> nodeScales; // by equation; null where no instance owns it
  YVector<std::size_t> ownedNodes;   // the equations an instance owns, in order
  RefArray<std::complex<double>> complexData;
};

// Writes one real point; 0, or 66 when no data buffer could be had. A null
// run descriptor writes nothing.
int CKTdumpRealPoint(Circuit* circuit, double x, RunDesc* runDesc, int analysisType, bool a, bool b);
// Writes one complex point (AC) from the real and imaginary right-hand sides.
int CKTdumpComplexPoint(Circuit* circuit, double x, RunDesc* runDesc, int analysisType);
// The node table of the operating-point report, or ".nodeset" lines.
void CKTprintNodeValues(Circuit* circuit, std::FILE* file, bool nodesetForm);

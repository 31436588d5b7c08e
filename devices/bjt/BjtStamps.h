// The sums the bipolar transistor adds to its matrix entries, from the
// results of a load: the conductance part and the capacitance part (times
// ag0 after a transient load, bare after the small-signal refresh), so that
// the Newton stamp is their sum and the AC stamp G + j omega C.
#pragma once

#include "devices/bjt/Bjt.h"

template <class T> struct BjtStamp {
  T conductance[bjtEntryCount];
  T capacitance[bjtEntryCount];
};

template <class T> BjtStamp<T> bjtStamp(const BjtOperatingPoint<T>& o) {
  BjtStamp<T> s{};
  T* g = s.conductance;
  T* c = s.capacitance;
  g[bjtCpEp] = -o.gmF;
  g[bjtCCw] = g[bjtCwC] = -o.gRCm;
  g[bjtCC] = o.gRCm;
  g[bjtEEp] = g[bjtEpE] = -o.gREm;
  g[bjtEE] = o.gREm;
  g[bjtCwCw] = o.gRCm - o.gEpiN;
  c[bjtCwCw] = o.cEpiN;
  g[bjtEpCp] = o.gMu + o.gmR;
  c[bjtEpCp] = o.cBEbc;
  g[bjtEpEp] = o.gREm + o.gPi + o.gmF;
  c[bjtEpEp] = o.cBE;
  g[bjtBpEp] = o.gXbe - o.gPi;
  c[bjtBpEp] = -o.cBE;
  g[bjtEpBp] = -o.gMu - o.gPi - o.gmR - o.gmF;
  c[bjtEpBp] = -o.cBE - o.cBEbc;
  g[bjtCpBp] = -o.gEpiC - o.gEpiN - o.gSubVB + o.gmR + o.gmF;
  c[bjtCpBp] = -o.cSubVB - o.cBC - o.cEpiC;
  g[bjtCpCp] = o.gEpiC + o.gSubVS + o.gSubVB - o.gmR;
  c[bjtCpCp] = o.cSubVS + o.cSubVB + o.cBX + o.cBC + o.cEpiC;
  g[bjtBpBp] = o.gX - o.gXbc - o.gXbe + o.gSubLB + o.gMu + o.gPi;
  c[bjtBpBp] = o.cSubLB + o.cBC + o.cBE + o.cBEbc + o.cEpiN + o.cEpiC;
  g[bjtBpCp] = o.gXbc - o.gSubLS - o.gSubLB - o.gMu;
  c[bjtBpCp] = -o.cSubLS - o.cSubLB - o.cBC - o.cBEbc - o.cEpiC;
  g[bjtBEp] = -o.gXbe;
  g[bjtBBp] = o.gXbc - o.gX + o.gXbe;
  g[bjtBpB] = -o.gX;
  c[bjtBpCw] = -o.cEpiN;
  g[bjtCpCw] = o.gEpiN;
  g[bjtCwCp] = -o.gEpiC;
  g[bjtCwBp] = o.gEpiC + o.gEpiN;
  c[bjtCwBp] = -o.cEpiN;
  g[bjtBCp] = -o.gXbc;
  c[bjtBCp] = -o.cBX;
  c[bjtCpB] = -o.cBX;
  g[bjtBB] = o.gX;
  c[bjtBB] = o.cBX;
  g[bjtCpS] = -o.gSubVS;
  c[bjtCpS] = -o.cSubVS;
  g[bjtSBp] = o.gSubVB - o.gSubLB;
  c[bjtSBp] = o.cSubVB - o.cSubLB;
  g[bjtSCp] = o.gSubLS + o.gSubLB - o.gSubVS - o.gSubVB;
  c[bjtSCp] = o.cSubLS + o.cSubLB - o.cSubVS - o.cSubVB;
  g[bjtSS] = o.gSubVS - o.gSubLS;
  c[bjtSS] = o.cSubVS - o.cSubLS;
  g[bjtBpS] = o.gSubLS;
  c[bjtBpS] = o.cSubLS;
  return s;
}

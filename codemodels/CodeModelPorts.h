// Typed access to the numbers of a port in the precision T (double, Real80,
// Quad) of the model function that reads and writes them.
#pragma once

#include "codemodels/CodeModelRecords.h"

template <class T> T cmInput(const MIFport& port) { return mifNumber<T>(const_cast<MIFnumber&>(port.input)); }

// Writes the output and marks the precision it was written in.
template <class T> void cmSetOutput(MIFport& port, T value) {
  mifNumber<T>(port.output) = value;
  port.outputPrecision = mifPrecisionCode<T>;
}

// d output / d input of port j of input connection k.
template <class T> void cmSetPartial(MIFport& port, int k, int j, T value) {
  mifNumber<T>(port.partial[static_cast<std::size_t>(k)][static_cast<std::size_t>(j)]) = value;
}

// The AC gain from port j of input connection k.
inline void cmSetAcGain(MIFport& port, int k, int j, MIFcomplex gain) {
  port.acGain[static_cast<std::size_t>(k)][static_cast<std::size_t>(j)] = gain;
}

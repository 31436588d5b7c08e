// The Meyer gate-charge operations of the MOS models: each voltage-dependent
// gate capacitance keeps a triple of states (capacitance, voltage, charge)
// from which its charge is advanced by the voltage step times the mean of the
// present and the last accepted capacitance, and the two quantities the
// charge's Jacobian terms need. k is the triple's first state slot; an 80-bit
// or binary128 entry takes two slots.
#pragma once

class Circuit;

// The voltage step since the last accepted point, halved; at the first
// transient point v itself in double and v / 2 in the wider precisions.
template <class T> T MOShalfVoltageStep(const Circuit* circuit, T v, int k);

// The mean of the present and the last accepted capacitance; C at the first
// transient point.
template <class T> T MOSmeanCapacitance(const Circuit* circuit, T c, int k);

// The charge of the present evaluation, stored with C and v in state 0 (and
// the whole triple in state 1 at the first transient point, where q = C v);
// extrapolated at a predictor step; 0 without any store in a DC mode outside
// the small-signal refresh.
template <class T> T MOSchargeUpdate(Circuit* circuit, T c, T v, int k);

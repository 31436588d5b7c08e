// Noise densities of device noise sources at the output of a noise analysis,
// and their injection into the right-hand side during real-time noise.
#pragma once

class Circuit;
struct DEVinstance;

enum NoiseSourceKind : int {
  NoiseShot = 1,          // parameter: a current; density 2q|I|
  NoiseThermal = 2,       // parameter: a conductance; density 4kTG
  NoiseFrequencyShaped = 4, // parameter: a coefficient A; density A f^p
};

// coefficient x f^exponent between two equation numbers, times the gain from
// that node pair to the output. During real-time noise the source is injected
// instead (when an instance is given) and the result is 1.
double CKTnoiseFreqDensity(Circuit* circuit, int node1, int node2, double coefficient, double exponent,
                           DEVinstance* instance);
// The density of a source of the given kind at the output; 0 for an unknown
// kind. During real-time noise the source is injected (when an instance is
// given) and the result is 1 for kind 4, else 0.
double devif_NoiseSource(Circuit* circuit, int kind, int node1, int node2, double param, double exponent,
                         DEVinstance* instance);
// The complex transfer from the node pair to the output, scaled by f^exponent;
// writes nothing during real-time noise.
void devif_NoiseGain(Circuit* circuit, int node1, int node2, double exponent, double* re, double* im);

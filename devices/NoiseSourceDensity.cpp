// Noise densities at the output of a noise analysis from the adjoint solution
// in the circuit's right-hand side; during real-time noise the sources are
// handed to the real-time noise generator instead.
#include "devices/NoiseSourceDensity.h"

#include <cmath>

#include "kernel/Circuit.h"
#include "kernel/Precision.h"
#include "loadservices/RealTimeNoise.h"

namespace {

constexpr Real80 kFourK = 5.5224904e-23L;  // 4 x Boltzmann's constant
constexpr Real80 kTwoQ = 3.2043836e-19L;   // 2 x the electron charge
constexpr Real80 kPi = 3.141592653589793238462643383279502884L; // pi to 80-bit precision

// |transfer|^2 from the node pair to the output.
Real80 gainSquared(const Circuit* circuit, int node1, int node2) {
  const Real80 dr = circuit->rhs[node1] - circuit->rhs[node2];
  const Real80 di = circuit->rhsImag[node1] - circuit->rhsImag[node2];
  return dr * dr + di * di;
}

Real80 frequency(const Circuit* circuit) { return std::fabs(static_cast<Real80>(circuit->omega) * 0.5L / kPi); }

// x f^p, with p = 0 leaving f unused and p = -1 dividing instead of pow.
Real80 withFrequencyFactor(const Circuit* circuit, Real80 x, double exponent) {
  if (exponent == 0)
    return x;
  const Real80 f = frequency(circuit);
  if (exponent == -1)
    return x / f;
  return x * static_cast<Real80>(std::pow(static_cast<double>(f), exponent));
}

// A source's density (or coefficient) handed to the real-time noise generator.
double injectSource(Circuit* circuit, int kind, int node1, int node2, double param, double exponent,
                    DEVinstance* instance) {
  auto inject = [&](double density, double p) {
    if (instance)
      CKTaddRealTimeNoise(circuit, instance, node1, node2, density, p);
  };
  switch (kind) {
  case NoiseShot:
    inject(static_cast<double>(kTwoQ) * std::fabs(param), 0);
    return 0.0;
  case NoiseThermal:
    inject(static_cast<double>(kFourK) * circuit->temperature * param, 0);
    return 0.0;
  case NoiseFrequencyShaped:
    inject(param, exponent);
    return 1.0;
  default:
    return 0.0;
  }
}

} // namespace

double CKTnoiseFreqDensity(Circuit* circuit, int node1, int node2, double coefficient, double exponent,
                           DEVinstance* instance) {
  if (CKTrealTimeNoiseActive()) {
    if (instance)
      CKTaddRealTimeNoise(circuit, instance, node1, node2, coefficient, exponent);
    return 1.0;
  }
  const Real80 x = static_cast<Real80>(coefficient) * gainSquared(circuit, node1, node2);
  return static_cast<double>(withFrequencyFactor(circuit, x, exponent));
}

double devif_NoiseSource(Circuit* circuit, int kind, int node1, int node2, double param, double exponent,
                         DEVinstance* instance) {
  if (CKTrealTimeNoiseActive())
    return injectSource(circuit, kind, node1, node2, param, exponent, instance);
  switch (kind) {
  case NoiseShot:
    return static_cast<double>(gainSquared(circuit, node1, node2) * kTwoQ * std::fabs(static_cast<Real80>(param)));
  case NoiseThermal:
    return static_cast<double>(gainSquared(circuit, node1, node2) * kFourK *
                               static_cast<Real80>(circuit->temperature) * static_cast<Real80>(param));
  case NoiseFrequencyShaped:
    return static_cast<double>(
        withFrequencyFactor(circuit, static_cast<Real80>(param) * gainSquared(circuit, node1, node2), exponent));
  default:
    return 0.0;
  }
}

void devif_NoiseGain(Circuit* circuit, int node1, int node2, double exponent, double* re, double* im) {
  if (CKTrealTimeNoiseActive())
    return;
  const Real80 dr = circuit->rhs[node1] - circuit->rhs[node2];
  const Real80 di = circuit->rhsImag[node1] - circuit->rhsImag[node2];
  if (exponent == 0) {
    *re = static_cast<double>(dr);
    *im = static_cast<double>(di);
    return;
  }
  const Real80 f = frequency(circuit);
  if (!(f > 0)) {
    *re = 0.0;
    *im = 0.0;
    return;
  }
  if (exponent == -1) {
    *re = static_cast<double>(dr / f);
    *im = static_cast<double>(di / f);
    return;
  }
  const Real80 scale = static_cast<Real80>(std::pow(static_cast<double>(f), exponent));
  *re = static_cast<double>(dr * scale);
  *im = static_cast<double>(di * scale);
}

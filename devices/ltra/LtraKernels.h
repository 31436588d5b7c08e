// The mathematics of the lossy line: the modified Bessel functions I0 and I1
// and the complementary error function in their polynomial forms, the
// integrated kernels of the RLC and RC lines, their coefficients at the
// stored time points, the interpolation weights one delay back, the
// straight-line test and the largest step the RLC kernel h2 allows.
#pragma once

#include "devices/ltra/Ltra.h"

// e^(-a) I0(x), e^(-a) I1(x) / x and e^(-a) I1(x), formed without e^x alone.
double ltraExpI0(double a, double x);
double ltraExpI1OverX(double a, double x);
double ltraExpI1(double a, double x);
double ltraErfc(double z);

// The RLC kernels at the time h elapsed since a stored point (T the delay):
// H1 the integral of h1, h2 itself, H3 the integral of h3.
double ltraH1(double h, double beta);
double ltraH2(double h, double T, double alpha, double beta);
double ltraH3(double h, double T, double alpha, double beta);

// The RC kernels K1, K2, K3 (integrals of h1, h2, h3) with a = C/R and
// b = R C len^2.
struct LtraRcKernelValues {
  double k1, k2, k3;
};
LtraRcKernelValues ltraRcKernelValues(double h, double a, double b);

// Lagrange weights of three points at t; 1 (nothing written) when two of the
// times coincide.
int ltraQuadWeights(double t, double t1, double t2, double t3, double weights[3]);
// Linear weights of two points at t; 1 (nothing written) when they coincide.
int ltraLinWeights(double t, double t1, double t2, double weights[2]);
// The area test: the three points lie on a straight line within rel and abs.
bool ltraOnStraightLine(double x1, double y1, double x2, double y2, double x3, double y3, double rel, double abs);

// The first coefficients and the coefficient lists of the present time t
// over the stored times[0..n]: the RLC kernels (and `auxIndex`), the RC ones.
void ltraRlcKernels(LTRAmodel& model, const double* times, int n, double t);
void ltraRcKernels(LTRAmodel& model, const double* times, int n, double t);

// The step past the delay over which h2 is still close to a straight line.
double ltraMaxSafeStep(const LTRAmodel& model);

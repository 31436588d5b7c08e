// The frequency law of the controlled oscillator: a piecewise-linear
// function of the control value through points (c[k], f[k]), extended by
// the first and last segments' lines, and the phase it accumulates over a
// time step in which the control moves.
#pragma once

// F(u): the line through the first two points below c[0], through the last
// two above c[n-1], else the interpolation in the first segment that holds
// u (0 when none does: control points that do not increase); at most
// 1 / minStep when minStep > 0. n >= 2.
double oscFrequency(const double* c, const double* f, int n, double u, double minStep);

// The segment number of u: 0 below c[0], n at or above c[n-1], k + 1 in the
// first segment [c[k], c[k+1]) that holds it (0 when none does).
int oscSegment(const double* c, int n, double u);

// The phase (in cycles) gained over `dt` while the control moves from uOld
// to u: dt times the mean of F (taken as 0 where not positive) over the
// control values between them, through every point crossed.
double oscPhaseAdvance(const double* c, const double* f, int n, double uOld, double u, double dt, double minStep);

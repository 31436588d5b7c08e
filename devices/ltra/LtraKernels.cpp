// The lossy line's special functions, kernels, kernel coefficients,
// interpolation weights and straight-line test.
#include "devices/ltra/LtraKernels.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;
// Arguments below this use the series in u = (x/3.75)^2 and the others the series in w = 3.75/x,
// so both polynomials are evaluated between 0 and 1.
constexpr double kBesselSplit = 3.75;

double p0(double u) {
  return 1 + u * (3.5156229 + u * (3.0899424 + u * (1.2067492 + u * (0.2659732 + u * (0.0360768 + u * 0.0045813)))));
}
double q0(double w) {
  return 0.39894228 +
         w * (0.01328592 +
              w * (0.00225319 +
                   w * (-0.00157565 +
                        w * (0.00916281 + w * (-0.02057706 + w * (0.02635537 + w * (-0.01647633 + w * 0.00392377)))))));
}
// Approximates I1(x)/x rather than I1(x), so it starts at 0.5 and ltraExpI1OverX needs no division
// by x in the small range, x = 0 included.
double p1(double u) {
  return 0.5 + u * (0.87890594 + u * (0.51498869 + u * (0.15084934 + u * (0.02658733 + u * (0.00301532 + u * 0.00032411)))));
}
double q1(double w) {
  return 0.39894228 +
         w * (-0.03988024 +
              w * (-0.00362018 +
                   w * (0.00163801 +
                        w * (-0.01031555 + w * (0.02282967 + w * (-0.02895312 + w * (0.01787654 - w * 0.00420059)))))));
}

// x = a sqrt(h^2 - T^2), 0 at h = T.
double besselArgument(double h, double T, double alpha) { return h > T ? alpha * std::sqrt(h * h - T * T) : 0.0; }

// The integrated kernel difference of one interval, as the coefficient forms use it.
double slopeDifference(double value, double previous, double dt) { return (value - previous) / dt; }

} // namespace

double ltraExpI0(double a, double x) {
  x = std::fabs(x);
  if (x < kBesselSplit) {
    const double u = (x / kBesselSplit) * (x / kBesselSplit);
    return std::exp(-a) * p0(u);
  }
  // The two exponentials are joined before evaluation: ltraH1 calls this with a = x, so x = 800
  // needs exp(0) = 1, where exp(800) alone would overflow a double.
  return std::exp(x - a) * q0(kBesselSplit / x) / std::sqrt(x);
}

double ltraExpI1OverX(double a, double x) {
  x = std::fabs(x);
  if (x < kBesselSplit) {
    const double u = (x / kBesselSplit) * (x / kBesselSplit);
    return std::exp(-a) * p1(u);
  }
  return std::exp(x - a) * q1(kBesselSplit / x) / (x * std::sqrt(x));
}

double ltraExpI1(double a, double x) {
  const double ax = std::fabs(x);
  double value;
  if (ax < kBesselSplit) {
    const double u = (ax / kBesselSplit) * (ax / kBesselSplit);
    value = ax * std::exp(-a) * p1(u);
  } else {
    value = std::exp(ax - a) * q1(kBesselSplit / ax) / std::sqrt(ax);
  }
  return x < 0 ? -value : value;
}

double ltraErfc(double z) {
  const double v = std::fabs(z);
  const double s = 1 / (1 + 0.5 * v);
  const double e =
      s * std::exp(-v * v - 1.26551223 +
                   s * (1.00002368 +
                        s * (0.37409196 +
                             s * (0.09678418 +
                                  s * (-0.18628806 +
                                       s * (0.27886807 +
                                            s * (-1.13520398 + s * (1.48851587 + s * (-0.82215223 + s * 0.17087277)))))))));
  return z < 0 ? 2 - e : e;
}

double ltraH1(double h, double beta) {
  if (beta == 0)
    return h;
  if (h == 0)
    return 0;
  const double x = beta * h;
  // With x = beta h the derivative of this product is e^(-x) I0(x) - 1. For positive beta the
  // result therefore starts at 0, turns negative and approaches a slope of -1, the value
  // LTRAtemperature stores as h1Integral.
  return h * (ltraExpI0(x, x) + ltraExpI1(x, x) - 1);
}

double ltraH2(double h, double T, double alpha, double beta) {
  // h = T is let through, because the kernel jumps there from 0 to alpha^2 T e^(-beta T) / 2,
  // I1(x)/x being 0.5 at x = 0. ltraRlcKernels writes the same limit out as h2lo.
  if (alpha == 0 || h < T)
    return 0;
  return alpha * alpha * T * ltraExpI1OverX(beta * h, besselArgument(h, T, alpha));
}

double ltraH3(double h, double T, double alpha, double beta) {
  // At h = T the formula itself gives e^(-beta T) - e^(-beta T) = 0, so leaving early there causes
  // no jump.
  if (h <= T || beta == 0)
    return 0;
  return ltraExpI0(beta * h, besselArgument(h, T, alpha)) - std::exp(-beta * T);
}

LtraRcKernelValues ltraRcKernelValues(double h, double a, double b) {
  LtraRcKernelValues k{std::sqrt(4 * a * h / kPi), 0, 0};
  if (h == 0)
    return k;
  const double z = b / (4 * h);
  // erfc(10) is about 2e-45, so from z = 100 on the term is dropped.
  const double e = z < 100 ? ltraErfc(std::sqrt(z)) : 0.0;
  const double ez = std::exp(-z);
  k.k2 = (h + 0.5 * b) * e - std::sqrt(b * h / kPi) * ez;
  k.k3 = (2 * std::sqrt(h / kPi) * ez - std::sqrt(b) * e) * std::sqrt(a);
  return k;
}

int ltraQuadWeights(double t, double t1, double t2, double t3, double weights[3]) {
  // An exact hit selects one stored point. The t != t1 terms keep the sum at 1 when times
  // coincide: t = t1 = t2 gives 1, 0, 0. Such a hit succeeds because this test comes before the
  // one for coincident times.
  if (t == t1 || t == t2 || t == t3) {
    weights[0] = t == t1;
    weights[1] = t != t1 && t == t2;
    weights[2] = t != t1 && t != t2;
    return 0;
  }
  if (t1 == t2 || t2 == t3 || t1 == t3)
    return 1;
  // For times 0, 1, 2 and t = 1.5 the weights are -0.125, 0.75 and 0.375, which add up to 1.
  weights[0] = (t - t2) * (t - t3) / ((t1 - t2) * (t1 - t3));
  weights[1] = (t - t1) * (t - t3) / ((t2 - t1) * (t2 - t3));
  weights[2] = (t - t1) * (t - t2) / ((t3 - t1) * (t3 - t2));
  return 0;
}

int ltraLinWeights(double t, double t1, double t2, double weights[2]) {
  if (t1 == t2)
    return 1;
  if (t == t1) {
    weights[0] = 1;
    weights[1] = 0;
  } else if (t == t2) {
    weights[0] = 0;
    weights[1] = 1;
  } else {
    weights[1] = (t - t1) / (t2 - t1);
    weights[0] = 1 - weights[1];
  }
  return 0;
}

bool ltraOnStraightLine(double x1, double y1, double x2, double y2, double x3, double y3, double rel, double abs) {
  // Compares trapezoid areas, with x2 expected between x1 and x3. The points (0,1), (1,2), (2,3)
  // give 1.5 + 2.5 against 4, a difference of 0; raising the middle value to 4 gives 2.5 + 3.5
  // against 4, a difference of 2.
  const double a12 = (std::fabs(y1) + std::fabs(y2)) * 0.5 * std::fabs(x2 - x1);
  const double a23 = (std::fabs(y2) + std::fabs(y3)) * 0.5 * std::fabs(x3 - x2);
  const double a13 = (std::fabs(y1) + std::fabs(y3)) * 0.5 * std::fabs(x3 - x1);
  return std::fabs(a13 - a12 - a23) < (a12 + a23) * rel + abs;
}

void ltraRlcKernels(LTRAmodel& model, const double* times, int n, double t) {
  const double T = model.td, alpha = model.alpha, beta = model.beta, eps = model.chopReltol;
  double* c1 = model.coeffs->h1.data();
  double* c2 = model.coeffs->h2.data();
  double* c3 = model.coeffs->h3.data();

  // The last stored point more than one delay back; never before the first.
  int aux = 0;
  if (T == 0) {
    aux = n;
  } else if (t - T > 0) {
    for (int i = n; i >= 0; --i) {
      // A point exactly one delay back does not count as more than one delay back, so its
      // predecessor is taken. With times 0, 1, 2, 3 and t = 4, T = 2 gives index 1 and T = 1.5
      // gives index 2. A hit on the first point gives -1, which the clamp below turns into 0.
      if (t - times[i] == T) {
        aux = i - 1;
        break;
      }
      if (t - times[i] > T) {
        aux = i;
        break;
      }
    }
  }
  model.auxIndex = std::max(aux, 0);

  double h2lo = 0, h2hi = 0, h3hi = 0;
  model.h2First = model.h3First = 0;
  if (model.auxIndex != 0) {
    const double hi = t - times[model.auxIndex];
    const double span = hi - T;
    h2lo = alpha != 0 ? 0.5 * std::exp(-beta * T) * alpha * alpha * T : 0.0;
    h2hi = ltraH2(hi, T, alpha, beta);
    h3hi = ltraH3(hi, T, alpha, beta);
    if (span != 0) {
      // h2 is taken as linear from h2lo to h2hi and integrated twice over the span, then divided
      // by it. Values 1 and 3 over a span of 2 give (4 + 8/3) / 4 = 1.667. H3 starts at 0, so its
      // line needs a single integration and h3First is h3hi / 2.
      model.h2First = (h2lo * span * span + ((h2hi - h2lo) / span) * (span * span * span / 3)) * 0.5 / span;
      model.h3First = (span * span * 0.5 * (h3hi / span)) / span;
    }
  }
  // t must lie after the newest stored time, since h0 is a divisor below.
  const double h0 = t - times[n];
  const double H0 = ltraH1(h0, beta);
  model.h1First = H0 / h0;

  const double cut1 = std::fabs(eps * model.h1First), cut2 = std::fabs(eps * model.h2First),
               cut3 = std::fabs(eps * model.h3First);
  bool go1 = true, go2 = true, go3 = true;
  double hPrev = H0, dPrev = model.h1First;
  double g1 = h2lo, g2 = h2hi, pPrev = model.h2First;
  double e2 = h3hi, qPrev = model.h3First;
  double hp = h0, hq = 0;
  // Walks from the newest interval to the oldest, and a coefficient is the change of slope from
  // one interval to the next. Once one falls to its cutoff, the older ones of that kernel are set
  // to zero without evaluation. c2 and c3 are written up to auxIndex; entries above it keep
  // earlier contents, so sums over them must stop there.
  for (int k = n; k >= 1; --k) {
    const bool inDelay = k <= model.auxIndex;
    const double h = t - times[k - 1];
    const double dt = times[k] - times[k - 1];
    const double d = h - hp, delta = hp - hq;
    if (go1) {
      const double H = ltraH1(h, beta);
      const double D = slopeDifference(H, hPrev, dt);
      c1[k] = D - dPrev;
      go1 = std::fabs(c1[k]) > cut1;
      hPrev = H;
      dPrev = D;
    } else {
      c1[k] = 0;
    }
    if (inDelay) {
      if (go2) {
        const double v = ltraH2(h, T, alpha, beta);
        const double A = d != 0 ? (d * d * g2 + ((v - g2) / d) * (d * d * d / 3)) * 0.5 : 0.0;
        const double B = delta != 0 ? (g1 + ((g2 - g1) / delta) * delta * 0.5) * delta : 0.0;
        c2[k] = A / dt - pPrev + B;
        go2 = std::fabs(c2[k]) > cut2;
        g1 = g2;
        g2 = v;
        pPrev = A / dt;
      } else {
        c2[k] = 0;
      }
      if (go3) {
        const double w = ltraH3(h, T, alpha, beta);
        // Trapezoid of H3 over the interval: end values 2 and 4 over 0.5 give 1.5, and C / dt is
        // their mean, 3.
        const double C = d != 0 ? (e2 + ((w - e2) / d) * d * 0.5) * d : 0.0;
        c3[k] = C / dt - qPrev;
        go3 = std::fabs(c3[k]) > cut3;
        e2 = w;
        qPrev = C / dt;
      } else {
        c3[k] = 0;
      }
    }
    hq = hp;
    hp = h;
  }
}

void ltraRcKernels(LTRAmodel& model, const double* times, int n, double t) {
  const double a = model.cOverR, b = model.rcLenSq, eps = model.chopReltol;
  double* lists[3] = {model.coeffs->h1.data(), model.coeffs->h2.data(), model.coeffs->h3.data()};
  const double h0 = t - times[n];
  const LtraRcKernelValues k0 = ltraRcKernelValues(h0, a, b);
  double previous[3] = {k0.k1, k0.k2, k0.k3};
  double slope[3] = {k0.k1 / h0, k0.k2 / h0, k0.k3 / h0};
  model.h1First = slope[0];
  model.h2First = slope[1];
  model.h3First = slope[2];
  const double cut[3] = {std::fabs(eps * slope[0]), std::fabs(eps * slope[1]), std::fabs(eps * slope[2])};
  bool go[3] = {true, true, true};
  for (int k = n; k >= 1; --k) {
    // With the three kernels cut off, the costly evaluation is skipped, but zeros still have to
    // replace what an earlier time point left in the lists.
    if (!go[0] && !go[1] && !go[2]) {
      lists[0][k] = lists[1][k] = lists[2][k] = 0;
      continue;
    }
    const double dt = times[k] - times[k - 1];
    const LtraRcKernelValues values = ltraRcKernelValues(t - times[k - 1], a, b);
    const double now[3] = {values.k1, values.k2, values.k3};
    for (int j = 0; j < 3; ++j) {
      if (!go[j]) {
        lists[j][k] = 0;
        continue;
      }
      const double D = slopeDifference(now[j], previous[j], dt);
      lists[j][k] = D - slope[j];
      go[j] = std::fabs(lists[j][k]) >= cut[j];
      previous[j] = now[j];
      slope[j] = D;
    }
  }
}

double ltraMaxSafeStep(const LTRAmodel& model) {
  const double T = model.td;
  // Passing alpha in place of beta gives the same value, because LTRAtemperature sets beta equal
  // to alpha before it calls this.
  const double xs = T, ys = ltraH2(T, T, model.alpha, model.alpha);
  double xb = 9 * T + T, xm = (xb + xs) * 0.5;
  for (int count = 1;; ++count) {
    const double yb = ltraH2(xb, T, model.alpha, model.beta);
    const double ym = ltraH2(xm, T, model.alpha, model.beta);
    // The far point starts at 10 T and moves halfway towards T after each failed test, so the
    // result runs 9 T, 4.5 T, 2.25 T and so on. The count ends the search after fifty halvings.
    if (ltraOnStraightLine(xb, yb, xm, ym, xs, ys, model.compactrel, model.compactabs) || count > 50)
      break;
    xb = xm;
    xm = (xm + xs) * 0.5;
  }
  return xb - T;
}

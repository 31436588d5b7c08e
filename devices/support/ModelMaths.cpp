// Out-of-line maths of the device models.
#include "devices/support/ModelMaths.h"

#include <cmath>

// Each wrapper hands its arguments to the standard or libquadmath function of its precision, so
// results for zero, negative or NaN arguments are the library's own.
double realLog(double x) { return std::log(x); }

Quad quadPow(Quad x, Quad y) { return powq(x, y); }
Quad quadPowReal(Quad x, double y) { return powq(x, static_cast<Quad>(y)); }
Quad quadLog(Quad x) { return logq(x); }
Quad quadSqrt(Quad x) { return sqrtq(x); }
Quad quadExp(Quad x) { return expq(x); }
Quad quadCos(Quad x) { return cosq(x); }
Quad quadTan(Quad x) { return tanq(x); }

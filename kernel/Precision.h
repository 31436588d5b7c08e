// The three numeric precisions of the simulator and the maths functions per
// precision, so that kernels and device equations are one template over the
// scalar type: double, the 80-bit extended `long double`, and binary128.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

extern "C" {
#include <quadmath.h>
}

static_assert(LDBL_MANT_DIG == 64, "long double must be the x87 80-bit extended type");
static_assert(sizeof(long double) == 16, "80-bit values live in 16-byte cells");
static_assert(sizeof(__float128) == 16, "binary128 values live in 16-byte cells");
static_assert(FLT128_MANT_DIG == 113, "__float128 must be IEEE binary128");

using Real80 = long double;
using Quad = __float128;

// An 80-bit value in memory, which may be aligned to 8 bytes only (the state
// vectors hold one in two double slots), and its two words read from its
// bytes, without an x87 load: the 64-bit significand (with its explicit
// integer bit) and the word after it, the sign bit over the biased exponent.
typedef long double StoredReal80 __attribute__((aligned(8)));
inline std::uint64_t real80Significand(const StoredReal80& value) {
  std::uint64_t significand;
  std::memcpy(&significand, &value, sizeof significand);
  return significand;
}
inline std::uint16_t real80SignExponent(const StoredReal80& value) {
  std::uint16_t word;
  std::memcpy(&word, reinterpret_cast<const unsigned char*>(&value) + 8, sizeof word);
  return word;
}

// A complex value of two 80-bit parts, real part first, each in a 16-byte
// cell: the entry of the complex (small-signal) matrix kernels.
struct Complex80 {
  Real80 re;
  Real80 im;
};
static_assert(sizeof(Complex80) == 32);

// 0 double, 1 80-bit extended, 2 binary128 (option "conv").
enum PrecisionMode : int { PrecisionDouble = 0, PrecisionExtended = 1, PrecisionQuad = 2 };

template <class T>
inline constexpr bool isSimScalar = std::is_same_v<T, double> || std::is_same_v<T, Real80> || std::is_same_v<T, Quad>;

// Maths per precision. double and long double use the C library; binary128 uses
// libquadmath. Named after the C functions so templates read like C code.
namespace prec {

#define SIM_PREC_UNARY(name)                                   \
  inline double name(double x) { return std::name(x); }        \
  inline Real80 name(Real80 x) { return std::name(x); }        \
  inline Quad name(Quad x) { return ::name##q(x); }

SIM_PREC_UNARY(exp)
SIM_PREC_UNARY(log)
SIM_PREC_UNARY(log10)
SIM_PREC_UNARY(sqrt)
SIM_PREC_UNARY(fabs)
SIM_PREC_UNARY(floor)
SIM_PREC_UNARY(ceil)
SIM_PREC_UNARY(sin)
SIM_PREC_UNARY(cos)
SIM_PREC_UNARY(tan)
SIM_PREC_UNARY(asin)
SIM_PREC_UNARY(acos)
SIM_PREC_UNARY(atan)
SIM_PREC_UNARY(sinh)
SIM_PREC_UNARY(cosh)
SIM_PREC_UNARY(tanh)
SIM_PREC_UNARY(trunc)
SIM_PREC_UNARY(round)
#undef SIM_PREC_UNARY

inline double pow(double x, double y) { return std::pow(x, y); }
inline Real80 pow(Real80 x, Real80 y) { return std::pow(x, y); }
inline Quad pow(Quad x, Quad y) { return ::powq(x, y); }
inline double atan2(double y, double x) { return std::atan2(y, x); }
inline Real80 atan2(Real80 y, Real80 x) { return std::atan2(y, x); }
inline Quad atan2(Quad y, Quad x) { return ::atan2q(y, x); }
inline double fmod(double x, double y) { return std::fmod(x, y); }
inline Real80 fmod(Real80 x, Real80 y) { return std::fmod(x, y); }
inline Quad fmod(Quad x, Quad y) { return ::fmodq(x, y); }

inline bool isnan(double x) { return std::isnan(x); }
inline bool isnan(Real80 x) { return std::isnan(x); }
inline bool isnan(Quad x) { return ::isnanq(x); }
inline bool isinf(double x) { return std::isinf(x); }
inline bool isinf(Real80 x) { return std::isinf(x); }
inline bool isinf(Quad x) { return ::isinfq(x); }
inline bool isfinite(double x) { return std::isfinite(x); }
inline bool isfinite(Real80 x) { return std::isfinite(x); }
inline bool isfinite(Quad x) { return ::finiteq(x); }

} // namespace prec

// Limits per precision.
template <class T>
struct PrecisionTraits;
template <>
struct PrecisionTraits<double> {
  static constexpr double max() { return DBL_MAX; }
  static constexpr double epsilon() { return DBL_EPSILON; }
  static constexpr int mantissaBits = DBL_MANT_DIG;
  static constexpr PrecisionMode mode = PrecisionDouble;
};
template <>
struct PrecisionTraits<Real80> {
  static constexpr Real80 max() { return LDBL_MAX; }
  static constexpr Real80 epsilon() { return LDBL_EPSILON; }
  static constexpr int mantissaBits = LDBL_MANT_DIG;
  static constexpr PrecisionMode mode = PrecisionExtended;
};
template <>
struct PrecisionTraits<Quad> {
  static constexpr Quad max() { return FLT128_MAX; }
  static constexpr Quad epsilon() { return FLT128_EPSILON; }
  static constexpr int mantissaBits = FLT128_MANT_DIG;
  static constexpr PrecisionMode mode = PrecisionQuad;
};

// Conversions between the precisions. Narrowing rounds to nearest; values that
// do not fit become infinities, as a plain cast does.
template <class To, class From>
inline To precisionCast(From x) {
  return static_cast<To>(x);
}

// Text of a binary128 value with `digits` significant digits ("%.*Qg").
std::string quadToString(Quad x, int digits = 34);
// Reads a binary128 value from text; *end as strtod.
Quad quadFromString(const char* text, char** end = nullptr);

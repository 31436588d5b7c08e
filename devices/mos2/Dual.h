// A value with its three partial derivatives by the raw internal gate, drain
// and bulk voltages (each relative to the source), so that the level-2 load
// carries exact derivatives through every intermediate quantity.
#pragma once

#include <type_traits>

#include "kernel/Precision.h"

template <class T> struct Dual;
// A constant beside a Dual: any number that converts to its precision.
template <class T> using Scalar = std::type_identity_t<T>;

template <class T> struct Dual {
  T v{}, g{}, d{}, b{};
  Dual() = default;
  Dual(T value) : v(value) {} // a constant
  Dual(T value, T dg, T dd, T db) : v(value), g(dg), d(dd), b(db) {}
};

template <class T> Dual<T> operator+(const Dual<T>& x, const Dual<T>& y) {
  return {x.v + y.v, x.g + y.g, x.d + y.d, x.b + y.b};
}
template <class T> Dual<T> operator-(const Dual<T>& x, const Dual<T>& y) {
  return {x.v - y.v, x.g - y.g, x.d - y.d, x.b - y.b};
}
template <class T> Dual<T> operator-(const Dual<T>& x) { return {-x.v, -x.g, -x.d, -x.b}; }
template <class T> Dual<T> operator*(const Dual<T>& x, const Dual<T>& y) {
  return {x.v * y.v, x.g * y.v + x.v * y.g, x.d * y.v + x.v * y.d, x.b * y.v + x.v * y.b};
}
template <class T> Dual<T> operator/(const Dual<T>& x, const Dual<T>& y) {
  const T q = x.v / y.v;
  return {q, (x.g - q * y.g) / y.v, (x.d - q * y.d) / y.v, (x.b - q * y.b) / y.v};
}
// With a constant on either side.
template <class T> Dual<T> operator+(const Dual<T>& x, Scalar<T> k) { return {x.v + k, x.g, x.d, x.b}; }
template <class T> Dual<T> operator+(Scalar<T> k, const Dual<T>& x) { return x + k; }
template <class T> Dual<T> operator-(const Dual<T>& x, Scalar<T> k) { return {x.v - k, x.g, x.d, x.b}; }
template <class T> Dual<T> operator-(Scalar<T> k, const Dual<T>& x) { return {k - x.v, -x.g, -x.d, -x.b}; }
template <class T> Dual<T> operator*(const Dual<T>& x, Scalar<T> k) { return {x.v * k, x.g * k, x.d * k, x.b * k}; }
template <class T> Dual<T> operator*(Scalar<T> k, const Dual<T>& x) { return x * k; }
template <class T> Dual<T> operator/(const Dual<T>& x, Scalar<T> k) { return {x.v / k, x.g / k, x.d / k, x.b / k}; }
template <class T> Dual<T> operator/(Scalar<T> k, const Dual<T>& x) { return Dual<T>(k) / x; }

// f(x) with f'(x) = slope.
template <class T> Dual<T> chain(const Dual<T>& x, T value, T slope) {
  return {value, slope * x.g, slope * x.d, slope * x.b};
}
template <class T> Dual<T> sqrt(const Dual<T>& x) {
  const T s = prec::sqrt(x.v);
  return chain(x, s, T(0.5) / s);
}
template <class T> Dual<T> exp(const Dual<T>& x) {
  const T e = prec::exp(x.v);
  return chain(x, e, e);
}
template <class T> Dual<T> log(const Dual<T>& x) { return chain(x, prec::log(x.v), T(1) / x.v); }

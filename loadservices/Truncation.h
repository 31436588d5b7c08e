// Local truncation error of charge states: the generic device routines, the
// routines for a list of one instance's states, and those of the batched
// capacitors, each once per state precision.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "kernel/Circuit.h"
#include "kernel/NarrowToDouble.h"
#include "loadservices/StateSlots.h"
#include "loadservices/TruncData.h"

struct DEVinstance;
struct DEVmodel;

// Every charge state (descriptor tables) of every instance of the model list
// of one device type; the offsets table follows the circuit's precision mode.
// Always 0.
int devif_Trunc(DEVmodel* models, Circuit* circuit, TruncData* data);
int devif_TruncExt(DEVmodel* models, Circuit* circuit, TruncData* data);
int devif_TruncQuad(DEVmodel* models, Circuit* circuit, TruncData* data);

// The states firstState + offsets[j] of one instance; tolerances[j], when
// given, replaces "chgtol" as the floor of state j. Always 0.
int devif_TruncStates(Circuit* circuit, DEVinstance* instance, TruncData* data, const std::int32_t offsets[],
                      std::int32_t count, const double tolerances[]);
int devif_TruncStatesExt(Circuit* circuit, DEVinstance* instance, TruncData* data, const std::int32_t offsets[],
                         std::int32_t count, const double tolerances[]);
int devif_TruncStatesQuad(Circuit* circuit, DEVinstance* instance, TruncData* data, const std::int32_t offsets[],
                          std::int32_t count, const double tolerances[]);

// One batched capacitor whose tolerance the caller computed; nothing when
// tol <= 0.
void CKTcapTruncState(Circuit* circuit, std::int32_t stateIndex, double tol, TruncData* data, const char* name);
void CKTcapTruncStateExt(Circuit* circuit, std::int32_t stateIndex, double tol, TruncData* data, const char* name);
void CKTcapTruncStateQuad(Circuit* circuit, std::int32_t stateIndex, double tol, TruncData* data, const char* name);

// The truncation control slot of a charge state follows its charge and current.
template <class State>
inline std::int32_t truncationControlSlot(std::int32_t t) {
  return t + 2 * kStateSlots<State>;
}

// The running charge peak kept in the last four bytes of a state's control
// slot; State gives the slot width.
template <class State>
inline float truncationPeak(const double* stateVector, std::int32_t t) {
  float peak;
  std::memcpy(&peak,
              reinterpret_cast<const unsigned char*>(stateVector + truncationControlSlot<State>(t)) + sizeof(State) - 4,
              sizeof peak);
  return peak;
}
template <class State>
inline void setTruncationPeak(double* stateVector, std::int32_t t, float peak) {
  std::memcpy(reinterpret_cast<unsigned char*>(stateVector + truncationControlSlot<State>(t)) + sizeof(State) - 4,
              &peak, sizeof peak);
}
// Nonzero when the state is excluded from the estimate.
template <class State>
inline bool truncationExcluded(const double* stateVector, std::int32_t t) {
  return reinterpret_cast<const unsigned char*>(stateVector + truncationControlSlot<State>(t))[1] != 0;
}

// How each precision forms the estimate. Calc: coefficients and sums; Mag:
// reference and tolerance (binary128 magnitudes are taken to double first);
// epsilon: unit of the rounding-noise bound (none recorded in binary128);
// scaledWorst: the recorded error times a new tolerance (binary128 forms it in double).
template <class State>
struct TruncArith;
template <>
struct TruncArith<double> {
  using Calc = double;
  using Mag = double;
  static constexpr double epsilon = 0x1p-52;
  static Calc scaledWorst(double worstError, Mag tol) { return worstError * tol; }
  static bool& ready(TruncData& d) { return d.coeffsReady; }
  static Calc* coeffs(TruncData& d) { return d.coeffs; }
};
template <>
struct TruncArith<Real80> {
  using Calc = Real80;
  using Mag = Real80;
  static constexpr Real80 epsilon = 0x1p-63L;
  static Calc scaledWorst(double worstError, Mag tol) { return static_cast<Real80>(worstError) * tol; }
  static bool& ready(TruncData& d) { return d.coeffsReadyExt; }
  static Calc* coeffs(TruncData& d) { return d.coeffsExt; }
};
template <>
struct TruncArith<Quad> {
  using Calc = Quad;
  using Mag = double;
  static constexpr double epsilon = 0.0;
  static Calc scaledWorst(double worstError, Mag tol) { return static_cast<Quad>(worstError * tol); }
  static bool& ready(TruncData& d) { return d.coeffsReadyQuad; }
  static Calc* coeffs(TruncData& d) { return d.coeffsQuad; }
};

template <class T>
inline T truncMagnitude(T x) {
  return x < 0 ? -x : x;
}

// Coefficients c0 ... c(n+1) of the (n + 1)-th divided difference over the
// present point and the n + 1 accepted points before it.
template <class Calc>
void truncCoefficients(const Circuit* circuit, int order, Calc* out);

// Steps 4 to 6 of the estimate for the states of one pass, with the state
// vectors fetched once. The coefficients are formed at the first state tested.
template <class State>
class StateTruncTest {
public:
  using Arith = TruncArith<State>;
  using Calc = typename Arith::Calc;
  using Mag = typename Arith::Mag;

  StateTruncTest(const Circuit* circuit, TruncData* data)
      // The arrays hold order 6 at most; a wider order must not reach past them.
      : circuit_(circuit), data_(data), c_(Arith::coeffs(*data)),
        order_(std::clamp(circuit->integOrder, 0, TruncData::kMaxCoeffs - 2)) {
    for (int k = 0; k <= order_ + 1; ++k)
      states_[k] = circuit->states[k];
  }

  // Records state t as the worst so far when its error, measured against tol,
  // exceeds the recorded one.
  void test(std::int32_t t, Mag tol, const char* name) const {
    const Calc* c = coefficients();
    Calc diff = 0;
    for (int k = 0; k <= order_ + 1; ++k)
      diff += c[k] * static_cast<Calc>(readState<State>(states_[k], t));
    if (recordIfWorse(t, tol, truncMagnitude(diff), name))
      recordRoundoff(t);
  }

  // The pass's order and its order + 2 coefficients, formed on first use.
  int order() const { return order_; }
  const Calc* coefficients() const {
    if (!Arith::ready(*data_)) {
      Arith::ready(*data_) = true;
      truncCoefficients(circuit_, order_, c_);
    }
    return c_;
  }

  // For an error the caller formed from coefficients(): when it exceeds the
  // worst one so far, records state t as the worst without its rounding-noise
  // bound and returns true. A pass that records many states in turn gives the
  // last one to recordRoundoff once it is over, as the bound depends only on
  // the state's values.
  bool recordIfWorse(std::int32_t t, Mag tol, Calc error, const char* name) const {
    if (!(static_cast<Calc>(data_->worstTol) * error > Arith::scaledWorst(data_->worstError, tol)))
      return false;
    recordWorst(t, tol, error, name);
    return true;
  }
  void recordRoundoff(std::int32_t t) const {
    // The rounding-noise bound is needed only for the state recorded as worst.
    Calc noise = 0;
    for (int k = 0; k <= order_ + 1; ++k) {
      const Calc q = static_cast<Calc>(readState<State>(states_[k], t));
      noise += truncMagnitude(c_[k]) * truncMagnitude(q * static_cast<Calc>(Arith::epsilon));
    }
    data_->worstRoundoff = static_cast<double>(noise);
  }

  // A batched capacitor's charge state with the tolerance its caller formed;
  // nothing when tol <= 0.
  void testCapacitor(std::int32_t t, double tol, const char* name) const {
    if (tol <= 0)
      return;
    test(t, static_cast<Mag>(tol), name);
  }

private:
  void recordWorst(std::int32_t t, Mag tol, Calc error, const char* name) const {
    if constexpr (std::is_same_v<Calc, Real80>)
      data_->worstError = narrowToDouble(error);
    else
      data_->worstError = static_cast<double>(error);
    data_->worstState = t;
    data_->worstTol = static_cast<double>(tol);
    data_->worstName = name;
  }

  const Circuit* circuit_;
  TruncData* data_;
  Calc* c_;
  int order_;
  const double* states_[TruncData::kMaxCoeffs]{};
};

// The divided difference of a pass at a fixed number of points (the order
// + 2), its coefficients and state vectors copied into locals, so that a loop
// over many states keeps them in registers where the states' stores could
// alias them. Points 0 copies nothing and forms nothing.
template <class State, int Points>
class FixedPointsDifference {
public:
  using Calc = typename TruncArith<State>::Calc;
  FixedPointsDifference(const Circuit* circuit, const StateTruncTest<State>& tester) {
    if constexpr (Points > 0) {
      const Calc* formed = tester.coefficients();
      for (int k = 0; k < Points; ++k) {
        c_[k] = formed[k];
        states_[k] = circuit->states[k];
      }
    }
  }
  // c0 q0 + c1 q1 + c2 q2 ..., summed from zero in that order; the present and
  // last values given by a caller that has read them.
  Calc operator()(std::int32_t t, Calc q0, Calc q1) const {
    Calc diff = 0;
    diff += c_[0] * q0;
    diff += c_[1] * q1;
    for (int k = 2; k < Points; ++k)
      diff += c_[k] * static_cast<Calc>(readState<State>(states_[k], t));
    return diff;
  }
  Calc operator()(std::int32_t t) const {
    return (*this)(t, static_cast<Calc>(readState<State>(states_[0], t)),
                   static_cast<Calc>(readState<State>(states_[1], t)));
  }

private:
  Calc c_[Points > 0 ? Points : 1]{};
  const double* states_[Points > 0 ? Points : 1]{};
};

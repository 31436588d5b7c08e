// The services a model function calls: a static block never rolled back,
// analogue states in the circuit's state vectors with their integration in
// the three precisions, breakpoint requests, messages, the pseudo-transient
// ramp, and the identifier of a model parameter by name.
#pragma once

#include <cstdint>

#include "codemodels/CodeModelRecords.h"

class Circuit;

// Releases the previous static block, allocates `bytes` (zero-filled,
// 16-byte aligned) and returns it.
void* cm_static_alloc_func(MIFinstance* instance, int bytes);
// The static block; null before the first allocation.
void* cm_static_get_ptr_func(MIFinstance* instance);

// Reservations made in the setup call (allocateStates): `bytes` of states of
// `elementSize`, `count` triples of doubles, or `count` triples of 16-byte
// numbers (80-bit, binary128). A tag reserved before keeps its reservation.
// Each answers the number of reservations.
int cm_analog_state_alloc_func(MIFinstance* instance, int tag, int bytes, int elementSize);
int cm_analog_state_alloc_double_func(MIFinstance* instance, int tag, int count);
int cm_analog_state_alloc_wide_func(MIFinstance* instance, int tag, int count);
// The reserved state of `tag` in the state vector `history` back (0 the
// present one, 1 the previous time point); null for an unknown tag.
void* cm_analog_state_get_ptr_func(Circuit* circuit, MIFinstance* instance, int tag, int history);

// Integrates the state at `integral` (value, then its derivative in the next
// number): the derivative becomes `integrand`, the value the integral, and
// `partial` d integral / d integrand. T is double, Real80 or Quad. 0.
template <class T>
int cm_state_integrate_func(Circuit* circuit, MIFinstance* instance, T integrand, T* integral, T* partial);
// The history part of that integration for the state at `state`; answers the
// leading integration coefficient through `coefficient`. 0.
template <class T>
int cm_state_integrate_coeff_func(Circuit* circuit, MIFinstance* instance, T* state, T* coefficient);

// A temporary time point near `time`: 0 accepted, 1 refused (time passed).
int cm_analog_set_temp_break_func(Circuit* circuit, double time, const char* owner);
// A breakpoint at `time`, set at once when `now` (outside time 0) or at the
// acceptance of the present point; ignored in the pseudo-transient operating
// point. 1 when a time in the past is refused, else 0.
int cm_analog_set_break_func(Circuit* circuit, MIFinstance* instance, int now, double time, bool dropWhenClose,
                             double minimumSpacing);

// Writes the instance's name and the text to standard output. 0.
int cm_instance_message_func(MIFinstance* instance, const char* text);
// The source ramp of the pseudo-transient start-up: 1 outside it.
double cm_pta_ramp_factor_func(Circuit* circuit);
// Nonzero while the pseudo-transient operating point runs.
int cm_in_pseudo_transient_func(Circuit* circuit);
// The identifier of the model parameter `name` of device type `type`; -1 for none.
int CKTmodelParamId(Circuit* circuit, int type, const char* name);

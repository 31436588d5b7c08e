// The per-job circuit setup: solver and precision choice, matrix creation,
// device setup and binding, state and solution vectors, and the linking of
// parallel current-type behavioural sources.
#pragma once

class Circuit;

// 0, a device's setup code, or 34 when any error was recorded during setup.
int setupCircuit(Circuit* circuit);

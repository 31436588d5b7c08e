// Source stepping: all independent sources ramp from zero to full value in
// adaptive steps, each solve starting from the last good one.
#pragma once

class Circuit;
class Simulation;
struct LoadMode;

int runSourceStepping(Circuit* circuit, Simulation* simulation, LoadMode* loadMode, int maxIterations);

// The analogue input stage that the analogue-to-digital converters share:
// clamp diodes beyond two clamp levels (when clamp_bias is given), and the
// load that the digital inputs on the converter's digital node put on its
// analogue node, a straight line from the node's total sink current at the
// low level to its total source current at the high level.
#pragma once

#include <cmath>

#include "codemodels/CodeModelRecords.h"

struct BridgeNodeLoad {
  double totalLoad, totalSourceCurrent, totalSinkCurrent, fanout;

  static BridgeNodeLoad of(const MIFport& port) {
    return {port.totalLoad, port.totalSourceCurrent, port.totalSinkCurrent, static_cast<double>(port.fanout)};
  }
};

struct BridgeLoadLine {
  // Current = offset + slope x voltage. With equal high and low levels the
  // line has no slope: the current is the mean of the two totals.
  BridgeLoadLine(const BridgeNodeLoad& load, double low, double high) {
    const double a = load.totalSourceCurrent, b = load.totalSinkCurrent;
    if (high == low) {
      slope = 0.0;
      offset = (a + b) / 2;
    } else {
      slope = (a - b) / (high - low);
      offset = (b * high - a * low) / (high - low);
    }
  }
  double offset;
  double slope;
};

struct BridgeClamp {
  static constexpr double kThermalVoltage = 0.02586418638455146;

  double saturationCurrent, high, low, conductance, bias, biasCurrent;
  int enabled;

  void derive(double clampRes, double clampBias, bool biasGiven, double clampHigh, double clampLow) {
    saturationCurrent = kThermalVoltage / clampRes / std::exp(clampBias / kThermalVoltage);
    high = clampHigh;
    low = clampLow;
    conductance = 1.0 / clampRes;
    bias = clampBias;
    biasCurrent = saturationCurrent * std::expm1(clampBias / kThermalVoltage);
    enabled = biasGiven ? 1 : 0;
  }

  // The diodes' current and slope at the input voltage v: exponential up to
  // the bias voltage beyond a clamp level, linear after it.
  void current(double v, double& i, double& slope) const {
    i = slope = 0.0;
    if (!enabled || (v <= high && v >= low))
      return;
    const double d = v > high ? v - high : low - v;
    if (d < bias) {
      i = saturationCurrent * std::expm1(d / kThermalVoltage);
      slope = saturationCurrent / kThermalVoltage * std::exp(d / kThermalVoltage);
    } else {
      i = biasCurrent + (d - bias) * conductance;
      slope = conductance;
    }
    if (v < low)
      i = -i;
  }
};

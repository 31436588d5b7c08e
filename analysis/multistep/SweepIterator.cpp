// Stepping of the sweep iterator base: the next value by the sweep kind, and
// the distance to the neighbouring point.
#include "analysis/multistep/SweepIterator.h"

void SweepIterator::advance(Circuit* circuit, RunContext* context, bool noApply) {
  if (index >= pointCount)
    return;
  ++index;
  if (index < pointCount && stepsValue(pointCount)) {
    switch (sweepKind) {
    case SweepKindLinear:
      value += increment;
      break;
    case SweepKindDecade:
    case SweepKindOctave:
      value *= factor;
      break;
    case SweepKindList:
      value = static_cast<std::size_t>(index) < listValues.size() ? listValues[static_cast<std::size_t>(index)] : 0.0;
      break;
    default:
      break;
    }
  }
  if (!noApply && context)
    apply(circuit, context);
}

double SweepIterator::getStepSize() {
  switch (sweepKind) {
  case SweepKindLinear:
    return increment;
  case SweepKindDecade:
  case SweepKindOctave:
    return index == 0 ? value * (factor - 1.0) : value * (1.0 - 1.0 / factor);
  case SweepKindList: {
    const auto n = static_cast<int>(listValues.size());
    if (index < pointCount && pointCount > 1 && n > 1) {
      if (index == 0)
        return listValues[1] - listValues[0];
      if (index < n)
        return listValues[static_cast<std::size_t>(index)] - listValues[static_cast<std::size_t>(index - 1)];
    }
    return 0.0;
  }
  default:
    return 0.0;
  }
}

void SweepIterator::restart(Circuit* circuit, RunContext* context) {
  // The share's first point: the saved value belongs to it.
  index = startIndex;
  pointCount = savedPointCount;
  increment = savedIncrement;
  value = savedValue;
  factor = savedFactor;
  apply(circuit, context);
}

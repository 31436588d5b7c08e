// The transient step settings.
#include "loadservices/TranStepParams.h"

#include <algorithm>

double TranStepParams::setMinStep(double x) {
  minStep = std::max(10 * floorStep, x);
  return minStep;
}

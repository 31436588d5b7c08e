// Lookup in the convergence history.
#include "analysis/newton/NIConvData.h"

long NIConvData::historyPosition(std::int32_t convIteration) const {
  // The search starts at age 0, so the lowest matching position is returned.
  for (std::size_t age = 0; age < history.size(); ++age)
    if (history.at(age).convIteration == convIteration)
      return static_cast<long>(age);
  return -1;
}

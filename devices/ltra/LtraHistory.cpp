// The lossy line's history of accepted time points: the reset at the start of
// an analysis point and the acceptance, which stores the port quantities,
// drops the middle of three points on a straight line ("tryToCompact") and
// sets a breakpoint one delay after a change of slope of an arriving wave.
#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "kernel/Circuit.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "loadservices/Breakpoints.h"
#include "devices/ltra/Ltra.h"
#include "devices/ltra/LtraKernels.h"

namespace {

// Grows a list by `increment` entries when index k does not fit in `size`.
void fit(YVector<double>& list, std::int32_t& size, int k, int increment) {
  if (k < size)
    return;
  size += increment;
  list.resize(static_cast<std::size_t>(size));
}

void fitAll(std::initializer_list<YVector<double>*> lists, std::int32_t& size, int k, int increment) {
  if (k < size)
    return;
  for (YVector<double>* list : lists)
    list->resize(static_cast<std::size_t>(size + increment));
  size += increment;
}

// The wave a port sends towards the other end, attenuated by the line.
double wave(const LTRAmodel& model, const YVector<double>& v, const YVector<double>& i, int j) {
  return (i[j] * model.z0 + v[j]) * model.attenuation;
}

// The slope of a wave changes at the previous point by more than the
// tolerances allow.
bool slopeChanges(const Circuit* circuit, const LTRAmodel& model, const double* times, int k, const double w[3]) {
  const double s1 = (w[0] - w[1]) / (times[k] - times[k - 1]);
  const double s2 = k >= 2 ? (w[1] - w[2]) / (times[k - 1] - times[k - 2]) : 0.0;
  const double spread = std::max({w[0], w[1], w[2]}) - std::min({w[0], w[1], w[2]});
  const double reltol = *circuit->reltol, abstol = *circuit->abstol;
  return std::fabs(s1 - s2) >= model.rel * std::max(std::fabs(s1), std::fabs(s2)) + model.abs &&
         spread >= std::fabs(50 * (reltol / 3 * (w[0] + w[1] + w[2]) + abstol));
}

bool needsBreakpoint(const Circuit* circuit, const LTRAmodel& model, const LtraPortHistory& h, const double* times,
                     int k) {
  const int older = k >= 2 ? k - 2 : k - 1;
  const double w1[3] = {wave(model, h.v1, h.i1, k), wave(model, h.v1, h.i1, k - 1), wave(model, h.v1, h.i1, older)};
  if (slopeChanges(circuit, model, times, k, w1))
    return true;
  const double w2[3] = {wave(model, h.v2, h.i2, k), wave(model, h.v2, h.i2, k - 1), wave(model, h.v2, h.i2, older)};
  return slopeChanges(circuit, model, times, k, w2);
}

} // namespace

int LTRAresetHistory(Circuit* circuit, DEVmodel* models, bool) {
  LtraTimePoints* points = models ? ltraTimePoints(circuit, models->type) : nullptr;
  if (!points)
    return OK;
  points->lastIndex = -1;
  std::fill(points->times.begin(), points->times.end(), 0.0);
  return OK;
}

// Every point is stored for every instance before a failed breakpoint
// request is answered, so that no instance's history falls behind the time
// list.
int LTRAaccept(Circuit* circuit, DEVmodel* models, bool, DEVmodel**) {
  LtraTimePoints* points = models ? ltraTimePoints(circuit, models->type) : nullptr;
  if (!points)
    return OK;
  const int k = ++points->lastIndex;
  fit(points->times, points->capacity, k, points->increment);
  points->times[k] = circuit->time;
  const double* times = points->times.data();
  const bool tryToCompact = circuit->optionBlock->tryToCompact != 0;
  const Real80* x = circuit->solution;
  bool compact = true;
  int result = OK;
  for (DEVmodel* m = models; m; m = m->next) {
    LTRAmodel& model = ltraModel(m);
    fitAll({&model.coeffs->h1, &model.coeffs->h2, &model.coeffs->h3}, model.coeffListSize, k, points->increment);
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      LTRAinstance& line = ltraInstance(instance);
      LtraPortHistory& h = *line.history;
      fitAll({&h.v1, &h.i1, &h.v2, &h.i2}, line.historySize, k, points->increment);
      h.v1[k] = static_cast<double>(x[line.p1] - x[line.n1]);
      h.v2[k] = static_cast<double>(x[line.p2] - x[line.n2]);
      h.i1[k] = static_cast<double>(x[line.branch1]);
      h.i2[k] = static_cast<double>(x[line.branch2]);
      if (tryToCompact && k >= 2 && compact)
        for (const YVector<double>* list : {&h.v1, &h.v2, &h.i1, &h.i2}) {
          const YVector<double>& y = *list;
          compact = ltraOnStraightLine(times[k - 2], y[k - 2], times[k - 1], y[k - 1], times[k], y[k],
                                       model.compactrel, model.compactabs);
          if (!compact)
            break;
        }
      if (k >= 1 && result == OK && needsBreakpoint(circuit, model, h, times, k)) {
        int id = -1;
        BreakSpec spec;
        result = devif_SetBreak(circuit, times[k - 1] + model.td, &id, &spec);
      }
    }
  }
  if (tryToCompact && compact && k >= 2) {
    for (DEVmodel* m = models; m; m = m->next)
      for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
        LtraPortHistory& h = *ltraInstance(instance).history;
        for (YVector<double>* list : {&h.v1, &h.v2, &h.i1, &h.i2})
          (*list)[k - 1] = (*list)[k];
      }
    points->times[k - 1] = points->times[k];
    points->lastIndex = k - 1;
  }
  return result;
}

// The voltage source's parameters and asks, time-point acceptance, branch
// lookup, node renumbering and model audit.
#include <string>

#include "kernel/Circuit.h"
#include "kernel/CktErrorList.h"
#include "devices/support/BranchLookup.h"
#include "devices/vsrc/VsrcInstance.h"
#include "devices/waveform/SourceDeviceOps.h"
#include "platform/support/YList.h"

namespace {

bool acOutput(const Circuit* circuit) { return circuit->sweepAnalysisType == 3; }

double solutionAt(const Circuit* circuit, int equation) { return static_cast<double>(circuit->solution[equation]); }

// Audit findings come below this spacing.
constexpr double kAuditLimit = 9.99e-13;
constexpr int kMostStepFindings = 11;

} // namespace

int VSRCparam(Circuit* circuit, int id, IFparamValue* value, DEVinstance* instance, IFparamValue* select) {
  VsrcInstance& v = vsrc(instance);
  if (!select && (id == SRC_DCOP || id == SRC_INFCAP)) {
    (id == SRC_DCOP ? v.dcop : v.infcap) = paramNumber(value) != 0;
    return OK;
  }
  return sourceParam<VsrcInstance>(circuit, id, value, instance, select);
}

int VSRCask(Circuit* circuit, DEVinstance* instance, int id, IFparamValue* out, IFparamValue* select) {
  VsrcInstance& v = vsrc(instance);
  if (!select || select->integer() == -1) {
    switch (id) {
    case SRC_IP:
      if (acOutput(circuit))
        return E_ASKCURRENT;
      out->setReal(solutionAt(circuit, v.branch));
      return OK;
    case SRC_PWR:
      if (acOutput(circuit))
        return E_ASKPOWER;
      out->setReal((solutionAt(circuit, v.posNode) - solutionAt(circuit, v.negNode)) * solutionAt(circuit, v.branch));
      return OK;
    case SRC_BRANCH:
      out->setInteger(v.branch);
      return OK;
    case SRC_DCOP:
      out->setInteger(v.dcop);
      return OK;
    case SRC_INFCAP:
      out->setInteger(v.infcap);
      return OK;
    default:
      break;
    }
  }
  return sourceAskShared<VsrcInstance>(circuit, instance, id, out, select);
}

int VSRCaccept(Circuit* circuit, DEVmodel* models, bool, DEVmodel**) {
  if (circuit->inPseudoTransient)
    return OK;
  for (DEVmodel* model = models; model; model = model->next)
    for (DEVinstance* instance = model->instances; instance; instance = instance->next) {
      VsrcInstance& v = vsrc(instance);
      // An "infcap" source holds from time zero the voltage it was left with
      // by the operating point, in which it was open. The solution vector
      // holds the converged point whatever the iteration form.
      if (circuit->time == 0.0 && v.infcap)
        v.waveform.dcValue = solutionAt(circuit, v.posNode) - solutionAt(circuit, v.negNode);
      if (const int result = v.waveform.acceptTimePoint(circuit, instance->name))
        return result;
    }
  return OK;
}

int VSRCfindBranch(Circuit* circuit, DEVmodel* models, const char* name, DEVmodel**) {
  return findOwnBranch<VsrcInstance>(circuit, models, name);
}

int VSRCrenumberNodes(Circuit*, DEVinstance* instance, const int* map) {
  VsrcInstance& v = vsrc(instance);
  v.posNode = map[v.posNode];
  v.negNode = map[v.negNode];
  v.branch = map[v.branch];
  return OK;
}

// Edges and steps too short for the simulator's time resolution. The checks
// read only the coefficients there are: before preparation the list may be
// shorter than a prepared pulse's.
void VSRCmodelAudit(Circuit* circuit, DEVinstance* instance, YList<AuditEntry>* audit) {
  if (circuit->inPseudoTransient)
    return;
  const SourceWaveform& w = vsrc(instance).waveform;
  auto find = [&](const char* parameter, const char* condition) {
    audit->add(AuditEntry(instance->name, instance->model->name, 7, parameter, condition));
  };
  auto coefficient = [&](int i, double* value) {
    if (i >= w.count || i >= static_cast<int>(w.coefficients.size()))
      return false;
    *value = w.coefficients[static_cast<std::size_t>(i)];
    return true;
  };
  double c = 0.0;
  if (w.kind == wavePulse) {
    if (coefficient(3, &c) && c < kAuditLimit)
      find("RiseTime", "RiseTime < 1e-12");
    if (coefficient(4, &c) && c < kAuditLimit)
      find("FallTime", "FallTime < 1e-12");
    if (coefficient(5, &c) && c != 0 && c < kAuditLimit)
      find("Period", "Period < 1e-12");
  } else if (w.kind == wavePwl && w.count / 2 > 1) {
    int findings = 0;
    for (int i = 1; i < w.count / 2 && findings < kMostStepFindings; ++i) {
      const double t = w.coefficients[static_cast<std::size_t>(2 * i)];
      if (t - w.coefficients[static_cast<std::size_t>(2 * i - 2)] < kAuditLimit) {
        find(("StepTime @" + YString(t).str()).c_str(), "StepTime < 1e-12");
        ++findings;
      }
    }
  }
}

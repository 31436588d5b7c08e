// The terminal currents of devices that keep the coefficients of their last
// load: the "IP" and "IN" readbacks of two-terminal devices and the cached
// currents of multi-terminal ones, each computed on the first ask after a
// load and kept until the next, and the probes with their output.
#pragma once

#include <complex>

#include "kernel/AnalysisJob.h"
#include "kernel/Circuit.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/DEVinstance.h"
#include "kernel/device/DEVmodel.h"
#include "kernel/device/ProbeValueSink.h"

// M times the current into P (or its negation into N), complex at an AC
// point. `dc(record)` gives the current of the last load, `ac(record)` the
// complex one at the AC solution; each is computed once after its load, and
// computing one drops the other, as both share the cached pair.
template <class Instance, class DcCurrent, class AcCurrent>
int answerTerminalCurrent(const Circuit* circuit, DEVinstance* instance, bool intoP, IFparamValue* value, DcCurrent dc,
                          AcCurrent ac) {
  Instance& record = *reinterpret_cast<Instance*>(instance);
  const bool acPoint = circuit->sweepAnalysisType == AnalysisAC;
  if (acPoint ? !record.acCurrentsValid : !record.currentsValid) {
    const std::complex<double> current = acPoint ? ac(record) : std::complex<double>(dc(record), 0.0);
    record.currentP[0] = current.real();
    record.currentP[1] = current.imag();
    record.currentN[0] = -current.real();
    record.currentN[1] = -current.imag();
    record.acCurrentsValid = acPoint;
    record.currentsValid = !acPoint;
  }
  const double* current = intoP ? record.currentP : record.currentN;
  if (acPoint)
    value->setComplex(instance->multiplier * current[0], instance->multiplier * current[1]);
  else
    value->setReal(instance->multiplier * current[0]);
  return OK;
}

// M times the terminal current whose {real, imaginary} pair stands at byte
// `id` of the record, complex at an AC point. `compute(record)` forms every
// terminal's pair, and marks them valid, when the last load or AC solution
// left them stale.
template <class Instance, class Compute>
int answerCachedTerminalCurrent(const Circuit* circuit, DEVinstance* instance, int id, IFparamValue* value,
                                Compute compute) {
  Instance& record = *reinterpret_cast<Instance*>(instance);
  const bool ac = circuit->sweepAnalysisType == AnalysisAC;
  if (ac ? !record.acCurrentsValid : !record.dcCurrentsValid)
    compute(record);
  const double* current = reinterpret_cast<const double*>(reinterpret_cast<const char*>(&record) + id);
  const double M = instance->multiplier;
  if (ac)
    value->setComplex(M * current[0], M * current[1]);
  else
    value->setReal(M * current[0]);
  return OK;
}

// Forms the four terminal currents of a record that keeps them as
// {real, imaginary} pairs ID, IG, IS, IB: at an AC point
// `ac(circuit, d, currents)` gives them complex, otherwise `dc(d, currents)`
// those of the last load; the matching flag is set.
template <class Instance, class Ac, class Dc>
void cacheFourTerminalCurrents(const Circuit* circuit, Instance& d, Ac ac, Dc dc) {
  std::complex<double> currents[4];
  if (circuit->sweepAnalysisType == AnalysisAC) {
    ac(circuit, d, currents);
    d.acCurrentsValid = 1;
  } else {
    double real[4];
    dc(d, real);
    for (int k = 0; k < 4; ++k)
      currents[k] = real[k];
    d.dcCurrentsValid = 1;
  }
  double* const fields[4] = {d.ID, d.IG, d.IS, d.IB};
  for (int k = 0; k < 4; ++k) {
    fields[k][0] = currents[k].real();
    fields[k][1] = currents[k].imag();
  }
}

// Records the output slot of probe `probeP` or `probeN`; 7 for another probe.
template <class Instance>
int registerTerminalProbe(Instance& record, int probe, int outputIndex, int probeP, int probeN) {
  if (probe == probeP)
    record.probeIndexP = outputIndex;
  else if (probe == probeN)
    record.probeIndexN = outputIndex;
  else
    return E_BADPARM;
  return OK;
}

// `current(instance)` is the current into P of one instance, before M.
template <class Instance, class Current>
void writeTerminalProbes(DEVmodel* models, ProbeValueSink* output, Current current) {
  for (DEVmodel* model = models; model; model = model->next)
    for (DEVinstance* instance = model->instances; instance; instance = instance->next) {
      const Instance& record = *reinterpret_cast<const Instance*>(instance);
      const double value = instance->multiplier * current(record);
      if (record.probeIndexP > 0)
        output->writeValue(0.0, value, record.probeIndexP);
      if (record.probeIndexN > 0)
        output->writeValue(0.0, -value, record.probeIndexN);
    }
}

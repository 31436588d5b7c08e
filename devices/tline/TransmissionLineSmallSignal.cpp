// The lossless line's operations on the values of its last load: the AC load
// with the delay as the phase e^(-j w td), the readbacks and the probes.
#include <cmath>
#include <complex>

#include "kernel/AnalysisJob.h"
#include "kernel/Circuit.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/ProbeValueSink.h"
#include "devices/support/GenericParams.h"
#include "devices/support/SolvedNodeValues.h"
#include "devices/tline/TransmissionLine.h"

namespace {

using Complex = std::complex<Real80>;

// Accumulates instead of assigning, so what is already in the cell stays. A cell is a pair: real
// part at index 0, imaginary part at index 1.
void addCell(Real80* cell, Complex value) {
  cell[0] += value.real();
  cell[1] += value.imag();
}

// Gives the slot 0 to 3 shared by portCurrent, probeIndex and the local arrays below, in the order
// Ip1, In1, Ip2, In2. Callers must have checked that id is one of those four.
int portIndex(int id) { return (id - kTlCurrentBase) / kTlCurrentStride; }

// Fills portCurrent on demand and marks it valid, so asking for several currents after one load
// computes them once. The values are for a multiplier of 1; TL_ask applies the multiplier when it
// reads them.
void refreshCurrents(const Circuit* circuit, TLinstance& t) {
  const double* r = t.loadResults;
  if (circuit->sweepAnalysisType == AnalysisAC) {
    if (t.acCurrentsValid)
      return;
    // In AC the currents come from the complex solution and the stored derivatives. The voltage is
    // taken as n1 - p1 because G1 is stored with the opposite sign of the port conductance;
    // TL_acLoad negates it for the same reason.
    const std::complex<double> i1 = (acNodeValue(circuit, t.n1) - acNodeValue(circuit, t.p1)) * r[tlResultG1] +
                                    acNodeValue(circuit, t.delayed2Node) * r[tlResultG2Port1];
    // The ports are coupled crosswise: port 2 depends on the delayed1 node, port 1 on delayed2.
    const std::complex<double> i2 = (acNodeValue(circuit, t.n2) - acNodeValue(circuit, t.p2)) * r[tlResultG1Port2] +
                                    acNodeValue(circuit, t.delayed1Node) * r[tlResultG2Port2];
    const std::complex<double> currents[4] = {i1, -i1, i2, -i2};
    for (int k = 0; k < 4; ++k) {
      t.portCurrent[k][0] = currents[k].real();
      t.portCurrent[k][1] = currents[k].imag();
    }
    t.acCurrentsValid = 1;
    return;
  }
  if (t.currentsValid)
    return;
  const double currents[4] = {r[tlResultCurrent1], -r[tlResultCurrent1], r[tlResultCurrent2], -r[tlResultCurrent2]};
  for (int k = 0; k < 4; ++k) {
    t.portCurrent[k][0] = currents[k];
    t.portCurrent[k][1] = 0;
  }
  t.currentsValid = 1;
}

} // namespace

// Stamps the line at the present omega from the derivatives left in loadResults, so a load must
// have run before it. At zero frequency the phase is 1 and the stamp equals the real Jacobian.
int TL_acLoad(DEVmodel* models, Circuit* circuit) {
  for (DEVmodel* m = models; m; m = m->next)
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      TLinstance& t = tlInstance(instance);
      // For example, a delay of 1 ns at 250 MHz gives theta = pi/2, so c = 0, s = 1 and the phase
      // is -j.
      const double theta = circuit->omega * t.tdEff;
      const double c = t.tdEff != 0 ? std::cos(theta) : 1.0;
      const double s = t.tdEff != 0 ? std::sin(theta) : 0.0;
      const double* r = t.loadResults;
      const double couplings[4] = {r[tlResultW1Port], r[tlResultW0Port], r[tlResultW1], r[tlResultW0]};
      for (int k = 0; k < 4; ++k) {
        // The pair is the coupling times j e^(j theta), without the multiplier. It is kept in the
        // instance and not added to the matrix here.
        t.acCoupling[k][0] = -couplings[k] * s;
        t.acCoupling[k][1] = couplings[k] * c;
      }
      // The cached AC currents belong to the previous solution; clearing the flag makes
      // refreshCurrents compute them again.
      t.acCurrentsValid = 0;
      // K scales the port rows and the delayed-node rows alike, so the delayed nodes keep the same
      // solution whatever the multiplier is.
      const Real80 K = instance->multiplier;
      const Complex phase(c, -s);
      const Complex c0 = K * Real80(r[tlResultW0]) * phase, c1 = K * Real80(r[tlResultW1]) * phase;
      // With the K on the diagonal below, this row reads D1 = W0 phase (V(p1) - V(n1) - D2): what
      // enters port 1, less what arrives there, one delay later. The D2 row mirrors it with W1 and
      // port 2.
      addCell(t.cell[tlD1D2], c0);
      addCell(t.cell[tlD1P1], -c0);
      addCell(t.cell[tlD1N1], c0);
      addCell(t.cell[tlD2D1], c1);
      addCell(t.cell[tlD2P2], -c1);
      addCell(t.cell[tlD2N2], c1);
      // The port rows read I1 = y (V(p1) - V(n1)) - 2y D2, and the same for port 2 with D1. With
      // -G1 = 0.02 and K = 2, y is 0.04 and y2 is 0.08. These cells are real, since the delay acts
      // in the D1 and D2 rows alone.
      const Real80 y = K * Real80(-r[tlResultG1]), y2 = 2 * y;
      for (int k : {tlP1P1, tlN1N1, tlP2P2, tlN2N2})
        t.cell[k][0] += y;
      for (int k : {tlP1N1, tlN1P1, tlP2N2, tlN2P2})
        t.cell[k][0] -= y;
      for (int k : {tlP1D2, tlP2D1})
        t.cell[k][0] -= y2;
      for (int k : {tlN1D2, tlN2D1})
        t.cell[k][0] += y2;
      t.cell[tlD1D1][0] += K;
      t.cell[tlD2D2][0] += K;
    }
  return OK;
}

int TL_ask(Circuit* circuit, DEVinstance* instance, int id, IFparamValue* value, IFparamValue*) {
  TLinstance& t = tlInstance(instance);
  switch (id) {
  case kTlIp1:
  case kTlIn1:
  case kTlIp2:
  case kTlIn2: {
    // Must come before portCurrent is read, which may still hold an earlier solution.
    refreshCurrents(circuit, t);
    const double* current = t.portCurrent[portIndex(id)];
    const double K = instance->multiplier;
    if (circuit->sweepAnalysisType == AnalysisAC)
      value->setComplex(K * current[0], K * current[1]);
    else
      value->setReal(K * current[0]);
    return OK;
  }
  case kTlParamPower: {
    const auto v = [circuit](int node) { return solvedNodeValue(circuit, node); };
    const double* r = t.loadResults;
    value->setReal((v(t.p1) - v(t.n1)) * r[tlResultCurrent1] + (v(t.p2) - v(t.n2)) * r[tlResultCurrent2] +
                   v(t.delayed1Node) * (r[tlResultDelayed1] + r[tlResultD0]) +
                   v(t.delayed2Node) * (r[tlResultDelayed2] + r[tlResultD1]));
    return OK;
  }
  default:
    return genericInstanceAsk<TLinstance>(circuit, id, value, instance);
  }
}

// Keeps one output index per port current, so registering the same current again replaces the
// earlier index. Other quantities, power included, are refused.
int TL_probeRegister(Circuit*, DEVinstance* instance, int probe, int outputIndex) {
  if (probe != kTlIp1 && probe != kTlIn1 && probe != kTlIp2 && probe != kTlIn2)
    return E_BADPARM;
  tlInstance(instance).probeIndex[portIndex(probe)] = outputIndex;
  return OK;
}

// Reads the currents straight from the last load, independently of portCurrent and its valid
// flags. An index of 0 or below means that no probe is set.
void TL_probeWrite(Circuit*, DEVmodel* models, ProbeValueSink* output, DEVmodel**) {
  for (DEVmodel* m = models; m; m = m->next)
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      const TLinstance& t = tlInstance(instance);
      const double K = instance->multiplier;
      const double i1 = t.loadResults[tlResultCurrent1], i2 = t.loadResults[tlResultCurrent2];
      // With 1 V across a 50 ohm load and K = 1, i1 is 0.02 and i2 is -0.02, so In2 is written as
      // +0.02.
      const double values[4] = {K * i1, -K * i1, K * i2, -K * i2};
      for (int k = 0; k < 4; ++k)
        if (t.probeIndex[k] > 0)
          output->writeValue(0.0, values[k], t.probeIndex[k]);
    }
}

// The IGBT's setup (the four internal nodes), matrix binding, temperature
// pass, convergence test and terminal-current probes.
#include <algorithm>
#include <cmath>

#include "kernel/Circuit.h"
#include "kernel/InstanceLookup.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/ParamDispatch.h"
#include "kernel/device/ProbeValueSink.h"
#include "devices/igbt/Igbt.h"
#include "devices/junction/InternalNodeRule.h"
#include "devices/load/ConvFailRecording.h"
#include "devices/load/ModeWord.h"
#include "devices/partition/PartitionBinding.h"
#include "devices/support/ConvergenceTestLoop.h"
#include "devices/support/InstanceBinding.h"

// The matrix positions the device can touch. The position in this list is also the index into
// elements, quadElements and the load's local sums, so all of them follow its order. Pairs that no
// branch couples are left out.
const IgbtCell kIgbtCells[kIgbtCellCount] = {
    {igbtG, igbtE},             {igbtG, igbtG},             {igbtG, igbtDrain},         {igbtDrain, igbtDvbcdt},
    {igbtDrain, igbtEmitter},   {igbtDrain, igbtC},         {igbtE, igbtG},             {igbtDrain, igbtG},
    {igbtE, igbtC},             {igbtEmitter, igbtDvbcdt},  {igbtDrain, igbtDrain},     {igbtDrain, igbtE},
    {igbtDrain, igbtQceb},      {igbtEmitter, igbtEmitter}, {igbtC, igbtEmitter},       {igbtEmitter, igbtC},
    {igbtC, igbtC},             {igbtEmitter, igbtDrain},   {igbtC, igbtDrain},         {igbtEmitter, igbtE},
    {igbtC, igbtE},             {igbtEmitter, igbtQceb},    {igbtC, igbtQceb},          {igbtE, igbtEmitter},
    {igbtQceb, igbtEmitter},    {igbtQceb, igbtDrain},      {igbtQceb, igbtE},          {igbtE, igbtQceb},
    {igbtQceb, igbtQceb},       {igbtE, igbtDrain},         {igbtDvbcdt, igbtDrain},    {igbtE, igbtE},
    {igbtDvbcdt, igbtE},        {igbtE, igbtDvbcdt},        {igbtDvbcdt, igbtDvbcdt}};

// Linear search for a node pair. A pair that is not in the table yields -1, which is no usable
// index, so callers must ask only for listed pairs.
int igbtCellIndex(int row, int column) {
  for (int k = 0; k < kIgbtCellCount; ++k)
    if (kIgbtCells[k].row == row && kIgbtCells[k].column == column)
      return k;
  return -1;
}

// The node pair each static current flows between, from the first to the second. The index is that
// of the evaluated currents, and the terminal sums, the power and the convergence test all refer
// to it by number.
const IgbtBranch kIgbtStaticBranch[kIgbtStaticBranches] = {{igbtDvbcdt, igbtE},     {igbtQceb, igbtE},
                                                           {igbtC, igbtEmitter},     {igbtEmitter, igbtDrain},
                                                           {igbtEmitter, igbtE},     {igbtDrain, igbtE}};
// Where each charge current flows, which need not be where its controlling voltage lies;
// kIgbtChargeVoltage gives the latter.
const IgbtBranch kIgbtChargeBranch[kIgbtChargeBranches] = {
    {igbtDvbcdt, igbtE}, {igbtEmitter, igbtDrain}, {igbtDrain, igbtE}, {igbtDrain, igbtG}, {igbtG, igbtE}};
// Node pairs in the order of the derivative index, so column k of the slopes is a derivative with
// respect to the voltage of entry k.
const IgbtBranch kIgbtVoltageNodes[igbtVoltageCount] = {{igbtDvbcdt, igbtE}, {igbtQceb, igbtE},
                                                        {igbtC, igbtEmitter}, {igbtEmitter, igbtDrain},
                                                        {igbtDrain, igbtE},   {igbtG, igbtE}};
// Charge 0 flows from dvbcdt to E but is controlled by drain to E, and charge 1 flows from emitter
// to drain under qceb to E. These two stamp as transconductances; the other three are controlled
// by the voltage across their own branch.
const IgbtBranch kIgbtChargeVoltage[kIgbtChargeBranches] = {
    {igbtDrain, igbtE}, {igbtQceb, igbtE}, {igbtDrain, igbtE}, {igbtDrain, igbtG}, {igbtG, igbtE}};

int IGBTsetup(DeviceMatrix, DEVmodel* models, Circuit* circuit, int*) {
  for (DEVmodel* m = models; m; m = m->next) {
    devif_DefaultModelFields(circuit, m);
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      IGBT_instance& d = igbtInstance(instance);
      circuit->currentInstanceName = instance->name;
      devif_DefaultInstanceFields(circuit, instance);
      // Made once, in this order, each behind the terminal it serves.
      const InternalNodeRule rules[] = {{&d.nodes[igbtE], &d.nodes[igbtDrain], "drain", false, ""},
                                        {&d.nodes[igbtC], &d.nodes[igbtEmitter], "emitter", false, ""},
                                        {&d.nodes[igbtE], &d.nodes[igbtQceb], "qceb", false, ""},
                                        {&d.nodes[igbtE], &d.nodes[igbtDvbcdt], "dvbcdt", false, ""}};
      // The first failure ends setup at once, leaving later instances without their internal
      // nodes.
      if (int result = assignInternalNodes(circuit, instance, rules))
        return result;
    }
  }
  return OK;
}

// Must run again whenever the matrix is rebuilt, since the cell pointers and row indices it stores
// are what every load writes through.
int IGBTbindMatrix(Circuit* circuit, DEVinstance* instance, int pass) {
  IGBT_instance& d = igbtInstance(instance);
  d.quadElementsBound = 0; // a new matrix: the binary128 cells are looked up again
  for (int k = 0; k < kIgbtCellCount; ++k)
    d.elements[k] = bindInstanceCell(circuit, instance, d.nodes[kIgbtCells[k].row], d.nodes[kIgbtCells[k].column], pass);
  // The load adds to the right-hand side through these partition-specific rows, while it reads the
  // solution through the plain node numbers.
  for (int k = 0; k < igbtNodeCount; ++k)
    d.rhsRows[k] = devif_GetRhsIndexMP(circuit, instance->loadPartition, d.nodes[k], pass);
  return OK;
}

namespace {

constexpr double kBoltzmannOverCharge = 8.61708691805813e-5; // V/K
constexpr double kBuiltInChargeFactor = 1.99173525584088e-31; // 1.2 q eps
constexpr double kLimitCapacitanceFactor = 0.000128883522870803;
constexpr double kLimitChargeFactor = 1.99173525584066e-34;
constexpr double kPermittivity = 1.035943e-12; // F/cm

} // namespace

// Derives the quantities that do not depend on bias, first per model and then per instance.
// Defaults are filled in before anything is computed from them, and the instance part relies on
// the model results just above it.
int IGBTtemperature(DEVmodel* models, Circuit* circuit, const SPICEdev*) {
  for (DEVmodel* m = models; m; m = m->next) {
    circuit->currentInstanceName = m->name;
    devif_DefaultModelFields(circuit, m);
    IGBT_model& model = igbtModel(m);
    model.temperature = circuit->temperature;
    // Thermal voltage: 300 K gives about 0.02585 V. Mobility times this value is the diffusivity,
    // so a mobility of 450 gives about 11.6.
    const double ut = model.temperature * kBoltzmannOverCharge;
    model.dp = model.mup * ut;
    model.b = model.mun / model.mup;
    model.nbEff = std::max(0.001 * model.nb, model.nb);
    // The mobilities are carried over unchanged; no temperature scaling happens here.
    model.tempMun = model.mun;
    model.tempMup = model.mup;
    const double dn = model.mun * ut;
    // Ambipolar diffusivity, the harmonic mean of the electron and hole values. For 38.8 and 11.6
    // it is about 17.9, closer to the smaller one.
    model.da = model.dp * 2 * dn / (model.dp + dn);
    // Breakdown voltage falls with the 0.75 power of the base doping. A doping of 2e14 with bvf =
    // 1 gives roughly 1000 V.
    model.bvcbo = model.bvf * 5.34e13 / std::pow(model.nbEff, 0.75);
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      IGBT_instance& d = igbtInstance(instance);
      circuit->currentInstanceName = instance->name;
      // An instance without a multiplier counts as one device; a zero here would cancel its whole
      // stamp.
      if (!instance->multiplierGiven)
        instance->multiplier = 1;
      devif_DefaultInstanceFields(circuit, instance);
      // A value given on the instance wins over the model's. The given flag decides, not the
      // number, so an explicit zero is respected.
      const auto pick = [&](int given, double own, double fromModel) { return d.given[given] ? own : fromModel; };
      // From square metres to square centimetres, to match the permittivity in F/cm: 1e-5 becomes
      // 0.1.
      d.tA = pick(igbtGivenArea, d.area, model.area) * 10000;
      d.tAgd = pick(igbtGivenAgd, d.agd, model.agd) * 10000;
      d.tKp = pick(igbtGivenKp, d.kp, model.kp);
      d.tTau = pick(igbtGivenTau, d.tau, model.tau);
      // Metres to centimetres, so 9e-5 becomes 9e-3.
      d.tWb = pick(igbtGivenWb, d.wb, model.wb) * 100;
      d.isne = model.jsne * d.tA;
      // The part of the area outside the gate-drain overlap. It needs both converted areas, and
      // the capacitance and limit values below are scaled with it.
      d.aMinusAgd = d.tA - d.tAgd;
      d.cgsT = model.cgs * d.aMinusAgd;
      d.coxdT = model.coxd * d.tAgd;
      d.qbi = std::sqrt(model.nb * kBuiltInChargeFactor) * d.tA;
      d.cbcjLim = std::sqrt(model.nbEff * kLimitCapacitanceFactor) * kPermittivity * d.aMinusAgd;
      d.qbcjLim = std::sqrt(model.nbEff * kLimitChargeFactor) * d.aMinusAgd;
      // Diffusion length, the square root of lifetime times diffusivity: 7.1e-6 s and 17.9 cm2/s
      // give about 0.0113 cm. It uses the chosen lifetime, so it can differ between instances of
      // one model.
      d.diffusionLength = std::sqrt(d.tTau * model.da);
    }
  }
  return OK;
}

// Predicts from the stored slopes how far each tested static current would move with the latest
// voltage update, and fails an instance when that movement exceeds its tolerance. The model is not
// evaluated again, so the currents and slopes must come from the load that built the solved
// system.
int IGBTconvTest(DEVmodel* models, Circuit* circuit, ConvTestReport* report, Circuit*) {
  const bool incremental = circuit->optionBlock->enableIncrementalIteration != 0;
  const bool trace = report && report->traceEnabled;
  const bool reportEvery = report && report->recordFailures;
  const Real80* rhs = circuit->rhs;
  // Read as the previous iterate; the solver's result is in rhs.
  const Real80* x = circuit->solution;
  // The checks in their order: I5, I4, I3, I2, I1.
  static constexpr int kBranchOfCheck[5] = {5, 4, 3, 2, 1};
  for (DEVmodel* m = models; m; m = m->next)
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      const IGBT_instance& d = igbtInstance(instance);
      // A device held off is loaded at zero volts in this mode, so the solver's voltages say
      // nothing about its convergence.
      if ((circuit->mode & initFix) && d.off)
        continue;
      // In incremental form the solved vector already is the change; otherwise the old value has
      // to be subtracted.
      const auto change = [&](int local) {
        const int node = d.nodes[local];
        return incremental ? rhs[node] : rhs[node] - x[node];
      };
      double dv[igbtVoltageCount];
      for (int v = 0; v < igbtVoltageCount; ++v)
        dv[v] = static_cast<double>(change(kIgbtVoltageNodes[v].from) - change(kIgbtVoltageNodes[v].to));
      const bool failed = reportInstanceChecks(
          circuit, instance, report, 5, [&](int k, double* current, double* predicted, double* tolerance) {
            // The check number, not the branch number, selects the peak slot below: check 0 looks
            // at branch 5 and uses the first slot.
            const int branch = kBranchOfCheck[k];
            *current = d.staticCurrent[branch];
            *predicted = 0;
            for (int v = 0; v < igbtVoltageCount; ++v)
              *predicted += d.staticSlope[branch][v] * dv[v];
            // The larger magnitude of the current before and after the predicted change, so a
            // current falling towards zero is still judged against its former size.
            const double peak = std::max(std::fabs(*current + *predicted), std::fabs(*current));
            const int at = instance->firstState + kIgbtStatePeak + k;
            const double previous = circuit->states[1][at];
            // Keeps a running peak by carrying the older state's value forward. That older peak
            // also widens the tolerance: peak 2, previous 4, pointTol 0.5 and reltol 1e-3 give (2
            // + 2) * 1e-3 = 4e-3, plus abstol.
            circuit->states[0][at] = std::max(previous, peak);
            *tolerance = (peak + previous * *circuit->pointTol) * *circuit->reltol + *circuit->abstol;
            return *tolerance < std::fabs(*predicted);
          });
      // Without reports or traces the first unconverged instance ends its model's test.
      if (failed && !trace && !reportEvery)
        break;
    }
  // Returned whether or not an instance failed; the status code does not carry the convergence
  // result.
  return OK;
}

// Remembers the output position for one terminal current, which IGBTprobeWrite uses later. An
// unknown probe id changes nothing and returns E_BADPARM.
int IGBTprobeRegister(Circuit*, DEVinstance* instance, int probe, int outputIndex) {
  IGBT_instance& d = igbtInstance(instance);
  if (probe == kIgbtCurrentC)
    d.probeIC = outputIndex;
  else if (probe == kIgbtCurrentG)
    d.probeIG = outputIndex;
  else if (probe == kIgbtCurrentE)
    d.probeIE = outputIndex;
  else
    return E_BADPARM;
  return OK;
}

void IGBTprobeWrite(Circuit*, DEVmodel* models, ProbeValueSink* output, DEVmodel**) {
  for (DEVmodel* m = models; m; m = m->next)
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      const IGBT_instance& d = igbtInstance(instance);
      double currents[3];
      // Recomputed from the stored branch currents, so the cached readback values are neither
      // needed nor altered.
      igbtDcTerminalCurrents(d, currents);
      const int indices[3] = {d.probeIC, d.probeIG, d.probeIE};
      // Only positive indices count as registered, so zero or a negative value writes nothing. The
      // multiplier enters here because the branch currents are those of a single device.
      for (int k = 0; k < 3; ++k)
        if (indices[k] > 0)
          output->writeValue(0.0, instance->multiplier * currents[k], indices[k]);
    }
}

// The switch's setup (model defaults that depend on the parameterisation),
// state assignment, matrix binding, temperature pass and model audit.
#include <cmath>

#include "kernel/AnalysisJob.h"
#include "kernel/Circuit.h"
#include "kernel/CktErrorList.h"
#include "kernel/InstanceLookup.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/ParamDispatch.h"
#include "devices/partition/PartitionBinding.h"
#include "devices/support/InstanceBinding.h"
#include "devices/switch/Switch.h"
#include "platform/support/YList.h"

namespace {

// "roff" defaults to 1e12 with the hysteresis parameterisation and 1e6 with
// the thresholds; the delays default to "td".
void applyModelDefaults(SwitchModel& model) {
  // The given flag is what tells a user's value from a default. Only values that were not given
  // are overwritten, so SWITCHsetup and SWITCHtemperature can both run this function on the same
  // model.
  if (!model.given[swGivenRoff])
    model.roff = model.given[swGivenVt] ? 1e12 : 1e6;
  // Each delay falls back to td on its own: td 2e-6 with td_on 1e-6 gives tdOn 1e-6 and tdOff
  // 2e-6.
  if (!model.given[swGivenTdOn])
    model.tdOn = model.td;
  if (!model.given[swGivenTdOff])
    model.tdOff = model.td;
}

// The model's errors; true when there were none.
bool checkModel(Circuit* circuit, const DEVmodel* m, const SwitchModel& model) {
  // Pairs a condition evaluated up front with its text, so a new check is one more row in the
  // table.
  struct Check {
    bool failed;
    const char* message;
  };
  const bool sensitivity = circuit->analysisMode == AnalysisSensitivity;
  // The vh test is written as a negated comparison so that a NaN fails it too. The zero tests read
  // ron and roff rather than the conductances, because SWITCHtemperature has already put
  // substitutes into gOn and gOff.
  const Check checks[] = {
      {model.von == model.voff, "On voltage must not equal off voltage"},
      {model.ton == 0, "TON must not equal zero"},
      {model.toff == 0, "TOFF must not equal zero"},
      {!(model.vh >= 0), "VH must not be less than zero"},
      {model.ron == 0, "RON must not equal zero"},
      {model.roff == 0, "ROFF must not equal zero"},
      {model.given[swGivenVoff] && model.given[swGivenVt] && !sensitivity, "Cannot mix VON/VOFF with VT/VH"},
  };
  bool clean = true;
  // The loop does not stop at the first failure, so a model with several errors gets a message for
  // each of them.
  for (const Check& check : checks)
    if (check.failed) {
      devif_Error(circuit, "Model '%s':%s", m->name, check.message);
      clean = false;
    }
  return clean;
}

// Findings are filed under the instance's name although the values belong to the model, so two
// instances of one model each produce their own entry. All switch findings carry code 7.
void addFinding(const DEVinstance* instance, const char* parameter, const char* text, YList<AuditEntry>* audit) {
  AuditEntry entry(instance->name);
  entry.code = 7;
  entry.parameterName = YString(parameter);
  entry.condition = YString(text);
  audit->add(entry);
}

} // namespace

// Decides whether SWITCHbindMatrix binds the four control cells. Either an explicit gin or a
// nonzero pspiceGmin option is enough.
bool switchControlActive(const Circuit* circuit, const SwitchModel& model) {
  return model.given[swGivenGin] || circuit->optionBlock->pspiceGmin != 0;
}

// Model errors are not looked for here: the result is OK in all cases, and SWITCHtemperature does
// the checking.
int SWITCHsetup(DeviceMatrix, DEVmodel* models, Circuit* circuit, int*) {
  for (DEVmodel* m = models; m; m = m->next) {
    devif_DefaultModelFields(circuit, m);
    applyModelDefaults(switchModel(m));
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      circuit->currentInstanceName = instance->name;
      devif_DefaultInstanceFields(circuit, instance);
    }
  }
  return OK;
}

// Reserves a run of swStateCount slots and moves the counter past it, so the next instance starts
// where this one ends. Code that uses a slot adds its offset to firstState, as the convergence
// test does.
int SWITCHassignStates(Circuit*, DEVinstance* instance, int* nextState) {
  instance->firstState = *nextState;
  *nextState += swStateCount;
  return OK;
}

int SWITCHbindMatrix(Circuit* circuit, DEVinstance* instance, int pass) {
  SwitchInstance& s = switchInstance(instance);
  s.quadBound = 0; // a new matrix: the binary128 cells are looked up again
  const int p = s.posNode, n = s.negNode, cp = s.ctrlPosNode, cn = s.ctrlNegNode;
  // Row and column of each cell, in the order of the sw.. indices that SWITCHacLoad uses;
  // reordering one without the other would stamp into the wrong cells. The four control pairs
  // stand last so that a smaller count cuts off exactly those.
  const int entries[swEntryCount][2] = {{n, n},   {p, n},   {n, p},   {p, p},   {n, cn},  {p, cn},
                                        {n, cp},  {p, cp},  {cn, cn}, {cp, cn}, {cn, cp}, {cp, cp}};
  const int count = switchControlActive(circuit, switchModel(instance->model)) ? swEntryCount
                                                                                : kSwitchEntriesWithoutControl;
  // Cells beyond the count are set to null rather than left alone, since a null control cell tells
  // SWITCHacLoad to skip the control conductance.
  for (int k = 0; k < swEntryCount; ++k)
    s.cells[k] = k < count ? bindInstanceCell(circuit, instance, entries[k][0], entries[k][1], pass) : nullptr;
  const int core = instance->loadPartition;
  s.posRhs = devif_GetRhsIndexMP(circuit, core, p, pass);
  s.negRhs = devif_GetRhsIndexMP(circuit, core, n, pass);
  s.ctrlPosRhs = devif_GetRhsIndexMP(circuit, core, cp, pass);
  s.ctrlNegRhs = devif_GetRhsIndexMP(circuit, core, cn, pass);
  return OK;
}

// A model with an error stops the analysis: its thresholds or ramps would be
// divided by zero.
int SWITCHtemperature(DEVmodel* models, Circuit* circuit, const SPICEdev*) {
  bool clean = true;
  for (DEVmodel* m = models; m; m = m->next) {
    SwitchModel& model = switchModel(m);
    circuit->currentInstanceName = m->name;
    applyModelDefaults(model);
    // A zero resistance is replaced here instead of returning at once, so the remaining models are
    // still processed and their errors reported. checkModel then rejects the zero, which stops the
    // analysis.
    model.gOn = model.ron != 0 ? 1 / model.ron : 1.0;
    model.gOff = model.roff != 0 ? 1 / model.roff : circuit->gmin;
    // The condition groups as (given or option zero). A given gin therefore wins over the option,
    // and gmin steps in just when the option is set and gin is absent.
    model.gIn = model.given[swGivenGin] || circuit->optionBlock->pspiceGmin == 0 ? model.gin : circuit->gmin;
    // checkModel has to stand on the left of the &&: on the right it would be skipped after the
    // first bad model and later messages would be lost.
    clean = checkModel(circuit, m, model) && clean;
    // The negated logarithm of the geometric mean of the two conductances. With gOn 1 and gOff
    // 1e-6, logMid is 6.908 and logSpan, the logarithm of their ratio, is -13.816.
    model.logMid = -0.5 * std::log(model.gOn * model.gOff);
    model.logSpan = std::log(model.gOff / model.gOn);
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      circuit->currentInstanceName = instance->name;
      if (!instance->multiplierGiven)
        instance->multiplier = 1.0;
      devif_DefaultInstanceFields(circuit, instance);
    }
  }
  return clean ? OK : ER_GENERAL;
}

// A zero roff, tdOff or tdOn is passed over, while ron, toff and ton have no such exemption. The
// order of the tests is the order in which the findings are listed.
void SWITCHmodelAudit(Circuit*, DEVinstance* instance, YList<AuditEntry>* audit) {
  const SwitchModel& model = switchModel(instance->model);
  if (model.roff != 0 && model.roff < 1e-7)
    addFinding(instance, "ROFF", "ROFF < 1e-07", audit);
  if (model.ron < 1e-7)
    addFinding(instance, "RON", "RON < 1e-07", audit);
  if (model.tdOff != 0 && model.tdOff < 1e-12)
    addFinding(instance, "TD_OFF", "TD_OFF < 1e-12", audit);
  if (model.tdOn != 0 && model.tdOn < 1e-12)
    addFinding(instance, "TD_ON", "TD_ON < 1e-12", audit);
  if (model.toff < 1e-12)
    addFinding(instance, "TOFF", "TOFF < 1e-12", audit);
  if (model.ton < 1e-12)
    addFinding(instance, "TON", "TON < 1e-12", audit);
}

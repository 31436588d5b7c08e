// The level-3 setup (defaults, the internal nodes behind the four series
// resistances), matrix binding, convergence test, initial conditions and
// terminal-current probes.
#include "kernel/Circuit.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/ProbeValueSink.h"
#include "devices/mos/MosInitialConditions.h"
#include "devices/mos/MosSeriesSetup.h"
#include "devices/mos3/Mos3.h"
#include "devices/mos3/Mos3SeriesCollapse.h"
#include "devices/mos3/Mos3Stamp.h"

// Prepares level-3 devices for a run and connects them to the matrix and the probe output. Setup
// fills in model defaults, then instance defaults, and only then creates the internal nodes,
// because the choice of nodes reads the completed resistances. Binding then walks a fixed list of
// matrix cells, whose positions the stamp also uses. Probe registration stores an output index in
// the instance, and the later write pass reads it back.
int MOS3setup(DeviceMatrix, DEVmodel* models, Circuit* circuit, int*) {
  for (DEVmodel* m = models; m; m = m->next) {
    MOS3applyModelDefaults(circuit, m);
    const MOS3_model& model = mos3Model(m);
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      MOS3_instance& d = mos3Instance(instance);
      circuit->currentInstanceName = instance->name;
      MOS3applyInstanceDefaults(circuit, instance);
      // The first failure ends the whole setup, leaving the instances after it without internal
      // nodes.
      if (int result = mosAssignSeriesNodes(circuit, instance, d, mos3SeriesCollapse(circuit, model, d)))
        return result;
    }
  }
  return OK;
}

// Each pair is row, then column, and its position must match the entry of the same index in
// mos3CellSums. Entry 5 is (s',g') and receives -gm; entry 11 is (d',g') and receives gm.
// Reordering one list without the other stamps values into the wrong cells.
const MosCell kMos3Cells[kMos3CellCount] = {
    {mosBp, mosGp}, {mosBp, mosDp}, {mosBp, mosSp}, {mosSp, mosBp}, {mosSp, mosDp}, {mosSp, mosGp}, {mosDp, mosBp},
    {mosGp, mosBp}, {mosGp, mosDp}, {mosDp, mosSp}, {mosGp, mosSp}, {mosDp, mosGp}, {mosDp, mosDp}, {mosD, mosDp},
    {mosDp, mosD},  {mosD, mosD},   {mosSp, mosSp}, {mosS, mosSp},  {mosSp, mosS},  {mosS, mosS},   {mosGp, mosGp},
    {mosG, mosGp},  {mosGp, mosG},  {mosG, mosG},   {mosBp, mosBp}, {mosB, mosBp},  {mosBp, mosB},  {mosB, mosB}};

int MOS3bindMatrix(Circuit* circuit, DEVinstance* instance, int pass) {
  return mosBindMatrix(circuit, instance, mos3Instance(instance), kMos3Cells, pass);
}

// The charge-model variant makes the first twelve cells in another order:
// (b',d'), (b',s'), (b',g'), (s',b'), (s',d'), (s',g'), (d',g'), (g',d'),
// (d',s'), (g',s'), (d',b'), (g',b').
int mos3ChargeModelBindMatrix(Circuit* circuit, DEVinstance* instance, int pass) {
  // The position is the order of creation and the value is an index into kMos3Cells, so the
  // leading 1 makes (b',d') first. Each index from 0 to 27 must appear exactly once, or a cell
  // would be left unbound.
  static constexpr int kChargeModelOrder[kMos3CellCount] = {1,  2,  0,  3,  4,  5,  11, 8,  9,  10, 6,  7,  12, 13,
                                                            14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27};
  return mosBindMatrix(circuit, instance, mos3Instance(instance), kMos3Cells, kChargeModelOrder, pass);
}

int MOS3convTest(DEVmodel* models, Circuit* circuit, ConvTestReport* report, Circuit*) {
  return mosConvTest<MOS3_instance>(models, circuit, report,
                                    [](DEVinstance* instance) -> const MOS3_instance& { return mos3Instance(instance); });
}

int MOS3initialConditions(DEVmodel* models, Circuit* circuit, DEVmodel**, const SPICEdev*) {
  struct Given {
    bool vbs, vgs, vds;
  };
  return MOSinitialConditions<MOS3_instance>(models, circuit, [](const MOS3_instance& d) {
    return Given{d.given[mosGivenIcvbs] != 0, d.given[mosGivenIcvgs] != 0, d.given[mosGivenIcvds] != 0};
  });
}

int MOS3probeRegister(Circuit*, DEVinstance* instance, int probe, int outputIndex) {
  MOS3_instance& d = mos3Instance(instance);
  // Each terminal holds one output index, so registering it again replaces the earlier one. An
  // unknown probe changes nothing and returns E_BADPARM.
  if (probe == kMos3CurrentD)
    d.probeID = outputIndex;
  else if (probe == kMos3CurrentG)
    d.probeIG = outputIndex;
  else if (probe == kMos3CurrentS)
    d.probeIS = outputIndex;
  else if (probe == kMos3CurrentB)
    d.probeIB = outputIndex;
  else
    return E_BADPARM;
  return OK;
}

void MOS3probeWrite(Circuit*, DEVmodel* models, ProbeValueSink* output, DEVmodel**) {
  for (DEVmodel* m = models; m; m = m->next)
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      const MOS3_instance& d = mos3Instance(instance);
      double currents[4];
      mos3DcTerminalCurrents(d, currents);
      const int indices[4] = {d.probeID, d.probeIG, d.probeIS, d.probeIB};
      // Only indices above zero count as registered, so output 0 cannot be used for a probe. The
      // multiplier is applied here: 1e-3 A with a multiplier of 4 is written as 4e-3.
      for (int k = 0; k < 4; ++k)
        if (indices[k] > 0)
          output->writeValue(0.0, instance->multiplier * currents[k], indices[k]);
    }
}

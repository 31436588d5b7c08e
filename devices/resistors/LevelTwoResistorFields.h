// What the two level-2 resistors do alike on the fields both records hold:
// binding the nine entries between P, N and the bulk with the resistance
// expression's own, the model's "bulk" text, the readbacks of the resistance
// and of the capacitance at each end, and the AC stamps of that capacitance.
#pragma once

#include "kernel/Circuit.h"
#include "kernel/CktSymbolTable.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/ParamDispatch.h"
#include "devices/hostif/ModelFieldServices.h"
#include "devices/partition/PartitionBinding.h"
#include "devices/resistors/HspiceRes2.h"
#include "devices/resistors/ResistanceExpression.h"
#include "devices/support/InstanceBinding.h"

template <class Instance> int bindLevelTwoResistor(Circuit* circuit, DEVinstance* instance, int pass) {
  Instance& r = *reinterpret_cast<Instance*>(instance);
  const int p = r.posNode, n = r.negNode, b = r.bulkNode;
  const int entries[hrEntryCount][2] = {{p, n}, {n, p}, {p, b}, {b, p}, {p, p}, {b, b}, {n, b}, {b, n}, {n, n}};
  for (int k = 0; k < hrEntryCount; ++k)
    r.cells[k] = bindInstanceCell(circuit, instance, entries[k][0], entries[k][1], pass);
  const int core = instance->loadPartition;
  r.posRhs = devif_GetRhsIndexMP(circuit, core, p, pass);
  r.negRhs = devif_GetRhsIndexMP(circuit, core, n, pass);
  r.bulkRhs = devif_GetRhsIndexMP(circuit, core, b, pass);
  if (r.dcExpression)
    r.dcExpression->registerMatrixEntries(circuit, instance, pass);
  return OK;
}

// The model parameters: field positions, and "bulk" (the identifier given)
// as an interned text.
template <class Model> int setLevelTwoModelParam(Circuit* circuit, int id, IFparamValue* value, DEVmodel* model,
                                                 int bulkId) {
  if (id < PARAM_ID_DEVICE)
    return devif_SetModelField(circuit, id, value, model);
  if (id != bulkId)
    return E_BADPARM;
  const char* text = value->string();
  reinterpret_cast<Model*>(model)->bulk = text ? devif_InternString(circuit, text) : nullptr;
  return OK;
}

template <class Model> int askLevelTwoModelParam(Circuit* circuit, int id, IFparamValue* value, DEVmodel* model,
                                                 int bulkId) {
  if (id < PARAM_ID_DEVICE)
    return devif_GetModelField(circuit, id, value, model);
  if (id != bulkId)
    return E_BADPARM;
  const char* bulk = reinterpret_cast<Model*>(model)->bulk;
  value->setString(bulk ? bulk : "");
  return OK;
}

// The readbacks of the resistance, the AC resistance and the capacitance of
// each end ("Cap1" at P, "Cap2" at N).
struct LevelTwoReadbackIds {
  int cap2, cap1, resAc, res;
};
template <class Instance>
bool askLevelTwoValues(const DEVinstance* instance, double cratio, int id, const LevelTwoReadbackIds& ids,
                       IFparamValue* value) {
  const Instance& r = *reinterpret_cast<const Instance*>(instance);
  if (id == ids.cap2)
    value->setReal((1 - cratio) * r.capacitance);
  else if (id == ids.cap1)
    value->setReal(cratio * r.capacitance);
  else if (id == ids.resAc)
    value->setReal(r.acResistance);
  else if (id == ids.res)
    value->setReal(r.resistance);
  else
    return false;
  return true;
}

// The imaginary stamps of the capacitance at each end to the bulk, capP and
// capN being the capacitances of the small-signal set-up.
inline void stampBulkCapacitanceAc(Real80* const* e, Real80 omega, double capP, double capN, Real80 scale) {
  const Real80 cp = scale * omega * capP, cn = scale * omega * capN;
  e[hrPB][1] -= cp;
  e[hrBP][1] -= cp;
  e[hrPP][1] += cp;
  e[hrBB][1] += cp + cn;
  e[hrNB][1] -= cn;
  e[hrBN][1] -= cn;
  e[hrNN][1] += cn;
}

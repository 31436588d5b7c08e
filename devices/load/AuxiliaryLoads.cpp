// The passes beside the Newton load: AC load, "uic" initial conditions,
// history reset, and the reloads of one instance or model after a sweep step.
#include "devices/load/AuxiliaryLoads.h"

#include <cmath>

#include "kernel/CKTnode.h"
#include "kernel/Circuit.h"
#include "kernel/CktErrorList.h"
#include "kernel/OptionBlock.h"
#include "kernel/QuorvaneException.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/DeviceDatabaseInterface.h"
#include "loadservices/SimEventLog.h"
#include "devices/batch/CapacitorLoad.h"
#include "devices/load/LoadFailureText.h"
#include "devices/partition/PartitionLoad.h"

namespace {

int matrixSize(Circuit* circuit) { return circuit->solver->getSize(circuit->matrix); }

const SPICEdev* deviceOf(Circuit* circuit, const DEVmodel* model) {
  return circuit->deviceDatabase->device(model->type);
}

// Each instance of the list from `first` through `last` (inclusive) in
// double precision; the first failure is the result.
int loadInstances(Circuit* circuit, const SPICEdev* device, DEVinstance* first, DEVinstance* last) {
  int result = OK;
  for (DEVinstance* instance = first; instance; instance = instance->next) {
    const int loaded = device->DEVinstLoad(circuit, instance, 0, device);
    // Later instances are still loaded after a failure; their own codes are dropped.
    if (result == OK)
      result = loaded;
    // A null `last` never matches, so the loop then runs to the end of the list. Passing the same
    // instance twice loads just that one.
    if (instance == last)
      break;
  }
  return result;
}

} // namespace

int CKTcheckInitialConditions(Circuit* circuit) {
  const double limit = circuit->optionBlock->nodeLimit;
  int result = OK;
  for (CKTnode* node = circuit->nodeList; node; node = node->next) {
    // A limit of zero or less switches the check off, and a value equal to the limit passes: with
    // a limit of 50, -50 is accepted and 50.1 is not.
    if (!node->icGiven || limit <= 0 || std::fabs(node->rareFields().icValue) <= limit)
      continue;
    CKTwriteError(circuit, "Initial condition %g of node '%s' is beyond the node limit %g (option nodeLimit)",
                  node->rareFields().icValue, node->name, limit);
    // The loop goes on after a hit, so every offending node gets its own message.
    result = ER_GENERAL;
  }
  return result;
}

int CKTsetInitialConditions(Circuit* circuit) {
  const int n = matrixSize(circuit);
  // The binary128 vectors take the values too: the quad loads read them, and
  // the first point must start from the initial conditions in every precision.
  Quad* rhsQuad = circuit->rhsQuad;
  Quad* solutionQuad = circuit->solutionQuad;
  // The vectors have one cell more than the matrix size, because rows count from 0 through n.
  for (int i = 0; i <= n; ++i) {
    circuit->rhs[i] = 0;
    if (rhsQuad)
      rhsQuad[i] = 0;
  }
  for (CKTnode* node = circuit->nodeList; node; node = node->next) {
    const int row = node->number;
    // An initial condition takes precedence over a nodeset on the same node, and it goes into the
    // solution as well as the right-hand side.
    if (node->icGiven) {
      const double value = node->rareFields().icValue;
      circuit->rhs[row] = value;
      circuit->solution[row] = value;
      if (rhsQuad && solutionQuad) {
        rhsQuad[row] = value;
        solutionQuad[row] = value;
      }
    } else if (node->nodesetGiven) {
      // A nodeset is written to the right-hand side only; the solution keeps what it held.
      circuit->rhs[row] = node->rareFields().nodesetValue;
      if (rhsQuad)
        rhsQuad[row] = node->rareFields().nodesetValue;
    }
  }
  for (int type = 0; type < circuit->numDeviceTypes; ++type) {
    const SPICEdev* device = circuit->deviceDatabase->device(type);
    DEVmodel* models = circuit->modelLists[type];
    if (!device || !device->DEVinitialConditions || !models)
      continue;
    // Device types run after the node loop, so they find the node values in place. The first error
    // ends the pass and later types are not called.
    if (int result = device->DEVinitialConditions(models, circuit, circuit->modelLists, device))
      return result;
  }
  return OK;
}

int CKTresetHistory(Circuit* circuit, bool pseudoTransient) {
  int result = OK;
  for (int type = 0; type < circuit->numDeviceTypes; ++type) {
    const SPICEdev* device = circuit->deviceDatabase->device(type);
    DEVmodel* models = circuit->modelLists[type];
    if (!device || !device->DEVresetHistory || !models)
      continue;
    // Unlike the initial conditions, a failure here does not stop the loop, so no type is left
    // with its old history because another one failed.
    const int reset = device->DEVresetHistory(circuit, models, pseudoTransient);
    if (result == OK)
      result = reset;
  }
  return result;
}

int CKTacLoad(Circuit* circuit) {
  const int n = matrixSize(circuit);
  for (int i = 0; i <= n; ++i) {
    circuit->rhs[i] = 0;
    circuit->rhsImag[i] = 0;
  }
  // The matrix and the private complex storage are both cleared before any device adds to them;
  // otherwise values of the previous load would be counted again.
  circuit->solver->clearComplex(circuit->matrix);
  CKTmpClearComplexPrivate(circuit);
  for (int type = 0; type < circuit->numDeviceTypes; ++type) {
    const SPICEdev* device = circuit->deviceDatabase->device(type);
    DEVmodel* models = circuit->modelLists[type];
    if (!device || !device->DEVacLoad || !models)
      continue;
    if (int result = device->DEVacLoad(models, circuit))
      return result;
  }
  if (int result = CKTcapAcLoad(circuit))
    return result;
  // The sum has to wait for the type loads and the capacitor load. An error above returns before
  // it, so the matrix is not complete after a failed AC load.
  CKTmpSumComplexPrivate(circuit);
  return OK;
}

int CKTloadIsolatedModel(Circuit* circuit, const SPICEdev* device, DEVmodel* model) {
  // Forgets the instance of an earlier load, so that a failure text cannot name the wrong one.
  circuit->currentInstanceName = nullptr;
  int result = OK;
  try {
    result = device->DEVgroupLoad(model, circuit, circuit->modelLists);
  } catch (const QuorvaneException& fault) {
    // Other exceptions travel on to the caller, which is why the reload functions below restore
    // their lists before rethrowing.
    if (!isFloatingPointFault(fault))
      throw;
    result = E_FPERROR;
  }
  // A fault may arrive as an exception or as a returned code; both end up here. Any other result
  // is passed on unchanged.
  if (result != E_FPERROR)
    return result;
  logSimEvent(circuit, EventFloatingPointError, true, CKTisolatedLoadFailureText(circuit, device));
  // The fault is reported to the caller as an iteration failure, once the event has been logged.
  return E_ITERLIM;
}

int CKTreloadInstance(Circuit* circuit, DEVinstance* instance, const LoadMode& /*loadMode*/) {
  DEVmodel* model = instance->model;
  const SPICEdev* device = deviceOf(circuit, model);
  // A type with an instance load needs no change to the lists.
  if (device->DEVinstLoad)
    return loadInstances(circuit, device, instance, instance);
  if (!device->DEVgroupLoad)
    return OK;
  // The model stands alone with this one instance while it loads.
  DEVmodel* nextModel = model->next;
  // All three links are saved before the first is cut. For instances A, B, C and a reload of B,
  // the model holds B alone during the load; A still points to B, so putting back the model's head
  // and B's successor restores the whole chain.
  DEVinstance* nextInstance = instance->next;
  DEVinstance* firstInstance = model->instances;
  model->next = nullptr;
  instance->setNext(nullptr);
  model->instances = instance;
  int result = OK;
  try {
    result = CKTloadIsolatedModel(circuit, device, model);
  } catch (...) {
    // The lists must be whole again before the exception leaves, or later passes would miss the
    // other instances and models.
    model->instances = firstInstance;
    instance->setNext(nextInstance);
    model->next = nextModel;
    throw;
  }
  model->instances = firstInstance;
  instance->setNext(nextInstance);
  model->next = nextModel;
  return result;
}

int CKTreloadModel(Circuit* circuit, DEVmodel* model, const LoadMode& /*loadMode*/) {
  const SPICEdev* device = deviceOf(circuit, model);
  // The null end makes the load cover every instance of the model.
  if (device->DEVinstLoad)
    return loadInstances(circuit, device, model->instances, nullptr);
  if (!device->DEVgroupLoad)
    return OK;
  DEVmodel* nextModel = model->next;
  // Only the link to the next model is cut; the model keeps its full instance list.
  model->next = nullptr;
  int result = OK;
  try {
    result = CKTloadIsolatedModel(circuit, device, model);
  } catch (...) {
    model->next = nextModel;
    throw;
  }
  model->next = nextModel;
  return result;
}

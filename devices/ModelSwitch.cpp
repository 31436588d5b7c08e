// Model switching within model families, and parking of unused family models.
#include "devices/ModelSwitch.h"

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kernel/Circuit.h"
#include "kernel/CktErrorList.h"
#include "kernel/CktLocalData.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/DeviceDatabaseInterface.h"
#include "devices/ModelCreation.h"

namespace {

// Puts the parked models of a type in front of its active list, in their order.
void unpark(Circuit* circuit, int type) {
  DEVmodel* parked = circuit->parkedModelLists[type];
  if (!parked)
    return;
  DEVmodel* last = parked;
  while (last->next)
    last = last->next;
  last->next = circuit->modelLists[type];
  circuit->modelLists[type] = parked;
  circuit->parkedModelLists[type] = nullptr;
}

void park(Circuit* circuit, int type) {
  DEVmodel** link = &circuit->modelLists[type];
  while (DEVmodel* model = *link) {
    if (model->instances) {
      link = &model->next;
      continue;
    }
    *link = model->next;
    model->next = circuit->parkedModelLists[type];
    circuit->parkedModelLists[type] = model;
  }
}

struct Detached {
  DEVinstance* instance;
  const char* family;
};

// The device types of a circuit that can test fits, in ascending order, found
// once: the pass runs at every sweep point, and scanning every type for the
// few (mostly none) that can switch would cost more than the switching.
class SwitchingTypes : public CktLocalData {
public:
  static constexpr const char* kLocalDataName = "SwitchingTypes";
  explicit SwitchingTypes(Circuit*) {}
  void reset() override { known_ = false; }

  const std::vector<int>& of(Circuit* circuit) {
    if (!known_) {
      types_.clear();
      for (int type = 0; type < circuit->numDeviceTypes; ++type)
        if (const SPICEdev* device = circuit->deviceDatabase->deviceOrNull(type); device && device->DEVmodelFits)
          types_.push_back(type);
      known_ = true;
    }
    return types_;
  }

private:
  bool known_ = false;
  std::vector<int> types_;
};

} // namespace

int CKTmodelSwitch(Circuit* circuit, std::FILE* listFile, int type) {
  SPICEdev* device = circuit->deviceDatabase->deviceOrNull(type);
  if (!device || !device->DEVmodelFits)
    return OK;
  unpark(circuit, type);

  // Each family's models, the last pushed first in the search.
  std::unordered_map<std::string, std::vector<DEVmodel*>, NoCaseHash, NoCaseEqual> families;
  std::vector<Detached> detached; // pushed at the back, handled from the back
  for (DEVmodel* model = circuit->modelLists[type]; model; model = model->next) {
    const char* family = model->ext ? model->ext->familyName : nullptr;
    if (!family)
      continue;
    DEVinstance* previous = nullptr;
    DEVinstance* instance = model->instances;
    while (instance) {
      DEVinstance* next = instance->next;
      if (device->DEVmodelFits(circuit, instance, model)) {
        previous = instance;
      } else {
        if (previous)
          previous->setNext(next);
        else
          DEVmodelSetInstances(model, next);
        instance->model = nullptr;
        instance->setNext(nullptr);
        detached.push_back({instance, family});
      }
      instance = next;
    }
    families[family].push_back(model);
  }

  int result = OK;
  for (auto it = detached.rbegin(); it != detached.rend(); ++it) {
    DEVinstance* instance = it->instance;
    const std::vector<DEVmodel*>& members = families[it->family];
    DEVmodel* chosen = nullptr;
    for (auto member = members.rbegin(); member != members.rend() && !chosen; ++member)
      if (device->DEVmodelFits(circuit, instance, *member))
        chosen = *member;
    if (chosen) {
      if (circuit->optionBlock && circuit->optionBlock->binDiag && listFile)
        std::fprintf(listFile, "Switching model for instance '%s' to '%s' at '%g'\n", instance->name, chosen->name,
                     circuit->time);
    } else {
      CKTwriteError(circuit, "Cannot find compatible model for instance '%s'", instance->name);
      result = ER_GENERAL;
      chosen = members.back();
    }
    instance->setNext(chosen->instances);
    DEVmodelSetInstances(chosen, instance);
    instance->model = chosen;
    if (device->DEVmodelSwitched)
      device->DEVmodelSwitched(circuit, instance, device);
  }
  return result;
}

int CKTmodelSwitchPass(Circuit* circuit, std::FILE* listFile) {
  int result = OK;
  for (const int type : CKTlocalData<SwitchingTypes>(circuit)->of(circuit)) {
    // A type without models, active or parked, has nothing to switch.
    if (!circuit->modelLists[type] && !circuit->parkedModelLists[type])
      continue;
    unpark(circuit, type);
    const int typeResult = CKTmodelSwitch(circuit, listFile, type);
    if (typeResult != OK && typeResult != ER_GENERAL)
      return typeResult;
    // A type that failed keeps the pass failed, whatever later types give.
    if (result == OK)
      result = typeResult;
    park(circuit, type);
  }
  return result;
}

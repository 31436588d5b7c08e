// The branch lookup of devices that own a branch-current equation: the
// equation of the named instance, created at once when it has none yet.
#pragma once

#include "kernel/CktErrorList.h"
#include "kernel/device/DEVinstance.h"
#include "kernel/device/DEVmodel.h"
#include "devices/support/BranchCreation.h"
#include "platform/support/YString.h"

// The branch of the first instance of the list with that name (ignoring
// case), made with the suffix "p" when it is 0; 0 when no instance has the
// name. A branch that cannot be created is reported, and 0 answered in place
// of the failure code.
template <class Inst>
int findOwnBranch(Circuit* circuit, DEVmodel* models, const char* name) {
  for (DEVmodel* model = models; model; model = model->next)
    for (DEVinstance* instance = model->instances; instance; instance = instance->next) {
      if (!name || !sp_EqualNoCase(instance->name, name))
        continue;
      Inst& s = *reinterpret_cast<Inst*>(instance);
      if (s.branch == 0 && DEVcreateBranch(circuit, &s.branch, instance->name, "p", instance) != 0) {
        devif_Error(circuit, "Instance '%s': the branch current equation cannot be created", instance->name);
        s.branch = 0;
      }
      return s.branch > 0 ? s.branch : 0;
    }
  return 0;
}

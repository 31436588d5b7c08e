// Links current-type behavioural sources that share a node pair, so that
// each knows its partners ("$linkinst").
#include "devices/setup/CurrentSourceLinking.h"

#include <unordered_map>
#include <utility>
#include <vector>

#include "kernel/Circuit.h"
#include "kernel/InstanceTerminals.h"
#include "kernel/device/DeviceDatabaseInterface.h"
#include "kernel/device/IFparamValue.h"
#include "kernel/device/ParamDispatch.h"

namespace {

// Two-terminal ASRC instances whose type reads "current" are collected by node pair in one walk
// over the models, and a second pass then gives each member the names of its partners. The passes
// are separate because a group's size is known only after the walk. A group above this limit is
// left entirely unlinked, not cut down to it.
constexpr int kMaxLinkedGroup = 19;

struct NodePairHash {
  // The first node fills the upper 32 bits and the second the lower, so (1,2) and (2,1) are
  // different keys. The unsigned cast keeps a negative second number from sign-extending over the
  // upper half.
  std::size_t operator()(const std::pair<int, int>& pair) const {
    return std::hash<long long>()((static_cast<long long>(pair.first) << 32) ^ static_cast<unsigned>(pair.second));
  }
};

bool isCurrentSource(Circuit* circuit, DEVinstance* instance, int typeId) {
  IFparamValue value;
  // A source whose type cannot be read counts as not being a current source.
  if (devif_AskInstance(circuit, instance, typeId, &value) != 0)
    return false;
  return value.string() && sp_EqualNoCase(value.string(), "current");
}

} // namespace

void CKTlinkCurrentSources(Circuit* circuit) {
  DeviceDatabaseInterface* database = circuit->deviceDatabase;
  const int type = database->findDevice("ASRC");
  if (type < 0 || type >= circuit->numDeviceTypes || !circuit->modelLists[type])
    return;
  const IFparamInfo* typeParam = nullptr;
  if (!database->instanceParamByName("type", type, &typeParam) || !typeParam)
    return;

  std::unordered_map<std::pair<int, int>, std::vector<DEVinstance*>, NodePairHash> groups(101);
  for (DEVmodel* model = circuit->modelLists[type]; model; model = model->next)
    for (DEVinstance* instance = model->instances; instance; instance = instance->next) {
      if (!isCurrentSource(circuit, instance, typeParam->id))
        continue;
      if (CKTinstanceTerminalCount(circuit, database, instance, type) != 2)
        continue;
      const std::int32_t* nodes = CKTinstanceNodeNumbers(instance);
      std::pair<int, int> key{nodes[0], nodes[1]};
      auto found = groups.find(key);
      // Orientation is ignored: after a source from 3 to 5 has opened a group, one from 5 to 3
      // misses its own key and joins through the swapped one.
      if (found == groups.end())
        found = groups.find({nodes[1], nodes[0]});
      if (found == groups.end())
        found = groups.emplace(key, std::vector<DEVinstance*>{}).first;
      found->second.push_back(instance);
    }

  const IFparamInfo* linkParam = nullptr;
  if (!database->instanceParamByName("$linkinst", type, &linkParam) || !linkParam)
    return;
  for (auto& [pair, members] : groups) {
    if (members.size() < 2 || members.size() > kMaxLinkedGroup)
      continue;
    for (DEVinstance* x : members)
      for (DEVinstance* y : members) {
        if (x == y)
          continue;
        IFparamValue partner;
        partner.setString(y->name);
        // One call is made per ordered pair, so three sources a, b and c take six calls, and a
        // receives b and c.
        CKTsetInstanceParam(circuit, x, linkParam->id, &partner, -1);
      }
  }
}

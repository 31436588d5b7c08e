// The device types of a circuit that have models, in ascending index order,
// those of them with a group load, and the distinct load groups of those types.
#pragma once

#include <vector>

class Circuit;
struct SPICEdev;

class ActiveDeviceTypes {
public:
  // Rebuilds the lists when not valid, then marks them valid.
  void update(Circuit* circuit);
  void rebuild(Circuit* circuit);
  void invalidate() { valid = false; }

  std::vector<int> typeIndices;
  // The types of typeIndices whose device loads its models as a group, with
  // that device: the load pass walks these alone.
  struct GroupLoadType {
    int type;
    const SPICEdev* device;
  };
  std::vector<GroupLoadType> groupLoadTypes;
  bool valid = false;
  // Positive load groups in order of first appearance; only grows.
  std::vector<int> groups;
};

// Model creation calls it when a type gains its first model.
void CKTinvalidateActiveTypes(Circuit* circuit);

// The circuit's topology as its matrix sees it, from the record of which
// instance made which element: node pairs joined by one instance's
// two-terminal stamp or through one branch current, and the nodes without a
// path to ground.
#pragma once

#include <map>
#include <string>
#include <unordered_set>
#include <utility>

#include "platform/support/YList.h"
#include "platform/support/YString.h"

class Circuit;

struct TopologyLink {
  int nodeA = 0; // the smaller node number
  int nodeB = 0;
  bool viaBranch = false;
  bool viaStamp = false;
  std::unordered_set<std::string, NoCaseHash, NoCaseEqual> instances;
};

using TopologyLinks = std::map<std::pair<int, int>, TopologyLink>;

void CKTbuildTopology(Circuit* circuit, TopologyLinks& links);
// The node numbers without a path to ground with inductive devices open
// (hfOpen) and with reactive devices open (dcOpen); nodes that no element
// touches are in both.
void CKTlocateOpenNodes(Circuit* circuit, YList<int>& hfOpen, YList<int>& dcOpen);

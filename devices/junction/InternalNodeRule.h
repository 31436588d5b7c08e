// The internal nodes of the junction models: each rule pairs an outer node
// with an inner one that collapses onto it while a model condition holds
// (a series resistance of 0), and is made as "<instance>#<suffix>" otherwise.
#pragma once

#include <cstdint>
#include <span>

class Circuit;
struct DEVinstance;

struct InternalNodeRule {
  const std::int32_t* outer; // an assigned node (a terminal or an earlier rule's node)
  std::int32_t* inner;       // 0 until assigned
  const char* suffix;        // name of the inner node after the instance name and '#'
  bool collapsed;            // the inner node is the outer one
  const char* condition;     // the collapse condition as the user reads it ("RS==0")
};

// Assigns each rule's inner node: the outer node when collapsed, else a voltage
// node made once and kept over later setups. 0; a node that cannot be made
// (or is ground under that name) is listed and fails the setup, which must
// not go on without it.
int assignInternalNodes(Circuit* circuit, DEVinstance* instance, std::span<const InternalNodeRule> rules);

// Lists "... is not valid for this device ..." for every collapsed rule whose
// inner node is not its outer node, as a nodeset or initial condition on the
// inner node's name leaves it.
void checkInternalNodes(Circuit* circuit, const DEVinstance* instance, std::span<const InternalNodeRule> rules);

// Lists "... a step of this run changes whether <condition> holds ..." for
// every rule whose condition no longer agrees with the node setup assigned
// (collapsed: the inner node is the outer one). A step's parameter change
// reaches the temperature pass, which calls this, but never makes or removes
// a node. A collapsed inner node that a nodeset left apart has already failed
// the setup (checkInternalNodes), so no step sees it. False when a message
// was listed.
bool checkCollapseSinceSetup(Circuit* circuit, const DEVinstance* instance, std::span<const InternalNodeRule> rules);

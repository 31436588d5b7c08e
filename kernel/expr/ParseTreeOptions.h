// The options that accompany the creation of an expression tree.
#pragma once

#include <cstdint>

#include "platform/support/YString.h"

struct ParseTreeOptions {
  ParseTreeOptions(std::int32_t modeIn = 0, const YString& context = YString(), std::int32_t flagsIn = 0,
                   bool lookup = false, bool hoist = false)
      : mode(modeIn), flags(flagsIn), lookupFlag(lookup), hoistDistributions(hoist), contextName(context) {}

  // Low byte: the create flag when a voltage names a node.
  std::int32_t mode;
  // The dialect handed to the parser, kept as the tree's parseFlags.
  std::int32_t flags;
  // Permission for the parameter lookup to create variables.
  bool lookupFlag;
  // Set for circuit-dependent expressions.
  bool hoistDistributions;
  // Instance, model or parameter to which the expression belongs.
  YString contextName;
};

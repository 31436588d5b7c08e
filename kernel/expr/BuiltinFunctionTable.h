// The built-in function table: every function that expressions call by name,
// and the internal functions that the parser and derivative rules make by id.
#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <string_view>

#include "kernel/expr/EvalContext.h"

class ParserState;

// A row's preparation hook, run on each of its call nodes when a tree is set
// up: (circuit, the tree's parser state, the call node, the state-word
// counter, the statistical flag, the tree's level, the driven-quantity
// selector, the probe sink or null).
using BuiltinPrepareFunction = bool(Circuit* circuit, ParserState& state, INPparseNode* node,
                                    std::int32_t* stateWords, std::uint8_t statistical, std::int32_t* level,
                                    std::int32_t sourceKind, ExpressionProbeSink* probes);
using BuiltinPrepareHook = BuiltinPrepareFunction*;

enum class BuiltinShape : std::uint8_t { OneArgument, TwoArguments, Distribution, MultiArgument };

// Function id of the distribution rows; the other rows use 27 to 96.
inline constexpr std::int32_t DistributionFunctionId = 25;
inline constexpr std::int32_t UnlimitedArguments = std::numeric_limits<std::int32_t>::max();

struct BuiltinFunctionDef {
  const char* name; // empty for rows reached only by id
  std::int32_t id;
  BuiltinShape shape;
  const UnaryImpl* unary = nullptr;   // one-argument rows
  const BinaryImpl* binary = nullptr; // two-argument rows
  const CallNImpl* nary = nullptr;    // multi-argument rows
  DistributionImpl* generator = nullptr; // distribution rows
  BuiltinPrepareHook prepare = nullptr;
  std::int32_t maxArgs = 0;
  std::int32_t hiddenArgs = 0;
  std::uint8_t lotFlag = 0;
  std::uint8_t statFlag = 0;
  std::span<const double> defaults = {};
};

class BuiltinFunctionTable {
public:
  static constexpr int RowCount = 93;

  static std::span<const BuiltinFunctionDef> rows();
  static const BuiltinFunctionDef& row(int index);
  // Row index of a name written in an expression (an "@<digits>" suffix is
  // ignored; case-blind; from the last row down), or -1.
  static int findByName(std::string_view name);
  // First row with this id, from row 0 up, or null.
  static const BuiltinFunctionDef* findById(std::int32_t id);
  // Runs the hook of the last row with the node's functionId (true without a
  // hook; false without a row). A successful call that registered no probe
  // itself gets the sink's next serial when "convDiag" is above 1 and the
  // call was written with a numbered suffix.
  static bool prepareCall(Circuit* circuit, ParserState& state, INPparseNode* node, std::int32_t* stateWords,
                          std::uint8_t statistical, std::int32_t* level, std::int32_t sourceKind,
                          ExpressionProbeSink* probes);
};

// Splits "name@<digits>" into the name and the number after "@"; a name
// without such a suffix is returned whole with number 0.
struct CallSiteName {
  std::string_view base;
  std::int32_t tag = 0;
};
CallSiteName splitCallSiteSuffix(std::string_view name);

// Whether a name is one of a statistical function, or of a lot variant.
bool isStatisticalFunctionName(std::string_view name);
bool isLotFunctionName(std::string_view name);

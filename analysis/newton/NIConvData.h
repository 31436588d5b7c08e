// The convergence history that the convergence report mode keeps per
// circuit: one record per recorded Newton iteration and, per circuit node and
// device node, the values of every test.
#pragma once

#include <cstdint>

#include "kernel/CktLocalData.h"
#include "kernel/Precision.h"
#include "analysis/newton/ConvergenceRing.h"
#include "platform/support/YRef.h"
#include "platform/support/YString.h"
#include "platform/support/YVector.h"

struct CKTnode;

// One test of one item in one iteration.
struct CompactConvergenceData {
  std::int32_t convIteration = 0;
  bool failed = false;
  bool loadFailure = false; // the device reported the failure from its load
  double newValue = 0.0;
  double delta = 0.0;
  double tol = 0.0;
};

// One recorded iteration.
struct IterConvTestData {
  std::int32_t convIteration = -1;
  std::int32_t statIteration = -1;
  std::int32_t converged = 0;
  double time = 0.0;
  double timeStep = 0.0;
  YRef<YVector<std::int32_t>> nonConvergedItems; // indices into NIConvData::items
};

enum ConvTestItemKind : std::int32_t { ConvItemCircuitNode = 0, ConvItemDeviceNode = 1 };

struct ConvTestItem {
  ConvTestItem(YString itemName, std::int32_t itemKind) : name(std::move(itemName)), kind(itemKind) {}
  YString name;
  std::int32_t kind;
  ConvergenceRing<CompactConvergenceData> history;
};

class NIConvData : public CktLocalData {
public:
  static constexpr const char* kLocalDataName = "NIConvData";
  explicit NIConvData(Circuit*) {}

  // The position in `history` of the record of a convergence iteration; -1
  // when it has left the history.
  long historyPosition(std::int32_t convIteration) const;

  std::int32_t iterationCounter = 0;
  ConvergenceRing<IterConvTestData> history;
  YVector<CKTnode*> nodes;              // by equation number; filled at the first test
  // Each equation's absolute tolerance and whether the node test covers it,
  // copied from the nodes and refreshed when their settings or the option
  // tolerances change.
  YVector<double> absTolerance;
  YVector<std::uint8_t> tested;
  // The new values of the plain node test taken to double, equation i's at
  // i - 1, and the vector they were read from when the test passed every
  // equation (null otherwise): the peak pass of a point that converges on
  // that test raises the peaks by them rather than narrowing them again.
  // Kept only in runs of many points (see NIconvergenceTest).
  YVector<double> passedValues;
  const Real80* passedValuesOf = nullptr;
  std::uint32_t settingsVersion = 0;
  double abstolOption = 0.0;
  double vntolOption = 0.0;
  double vntolDefault = 0.0;
  YVector<YRef<ConvTestItem>> items;    // circuit nodes first, then device nodes
};

// One variable of the circuit equations: a node voltage, an internal node of a
// device or a branch current, with its node parameters and tolerance.
#pragma once

#include <cstdint>
#include <memory>

#include "kernel/Precision.h"

class Circuit;
class IFparamValue;
class ExpressionParamList;
struct ConvFailRecord;

enum CKTnodeKind : std::int32_t {
  NodeCircuit = 0,  // by name from the netlist, expressions and terminals
  NodeInternal = 1, // internal voltage node of a device
  NodeBranch = 2,   // branch current
  NodeSearchKey = 3,
};

enum CKTnodeVisibility : std::int32_t { NodeVisible = 0, NodeHidden = 1, NodeUndecided = 2 };

// Identifiers of the node parameters.
enum CKTnodeParamId : int { NodeParamNodeset = 1, NodeParamIc = 2, NodeParamNoConv = 5, NodeParamAbsTol = 6 };

// What few nodes carry: a given initial condition or nodeset, a discipline,
// expression-valued parameters, the instance of a branch current, a
// binary128 diagonal cell and a record of convergence failures. Made on
// first use, so that the record every node has stays small.
struct CKTnodeRare {
  CKTnodeRare() = default;
  ~CKTnodeRare();
  CKTnodeRare(const CKTnodeRare&) = delete;
  CKTnodeRare& operator=(const CKTnodeRare&) = delete;

  Quad* diagElementQuad = nullptr;
  double icValue = 0.0;
  double nodesetValue = 0.0;
  ExpressionParamList* paramExpressions = nullptr; // owned
  const char* discipline = nullptr;
  const char* ownerInstance = nullptr;
  ConvFailRecord* convFailureRecord = nullptr; // owned; made by the convergence test
};

struct CKTnode {
  CKTnode(const char* internedName, int nodeKind, int nodeVisibility);
  ~CKTnode();
  CKTnode(const CKTnode&) = delete;
  CKTnode& operator=(const CKTnode&) = delete;

  // Applies one node parameter; 0, or E_BADPARM for an unknown id. An
  // expression value is kept in the node's list for the parameter passes.
  int setParam(Circuit* circuit, int id, const IFparamValue& value);
  // The tolerance the convergence test adds to reltol times the node value.
  double absTolerance(const Circuit* circuit) const;
  bool isHidden() const { return visibility == NodeHidden; }
  // Assigns or checks the node's discipline (warnings go to the circuit).
  void applyDiscipline(Circuit* circuit, const char* disciplineText);

  // The rare fields, or their defaults when the node has none.
  const CKTnodeRare& rareFields() const;
  // The rare fields, made with the defaults on first use.
  CKTnodeRare& ensureRare();

  // Fields in falling size, so that the record has no padding.
  CKTnode* next = nullptr;
  Real80* diagElement = nullptr;
  const char* name = nullptr;
  std::unique_ptr<CKTnodeRare> rare;
  double absTol = 0.0;
  std::int32_t number = 0;
  std::int32_t convIndex = -1;
  std::int32_t kind = NodeCircuit;
  std::int32_t visibility = NodeVisible;
  std::uint8_t icGiven = 0;
  std::uint8_t nodesetGiven = 0;
  std::uint8_t noConv = 0;
  std::uint8_t tolFromOptions = 1;
  std::uint8_t convExcluded = 0;
};

// A large flat netlist has nodes by the million: a node's record is one cache line.
static_assert(sizeof(CKTnode) <= 64);

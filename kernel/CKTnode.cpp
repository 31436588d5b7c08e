// Node parameters, tolerance and discipline of one node.
#include "kernel/CKTnode.h"

#include "kernel/Circuit.h"
#include "kernel/CktErrorList.h"
#include "kernel/CktSymbolTable.h"
#include "kernel/Discipline.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/ConvFailRecord.h"
#include "kernel/device/IFparamValue.h"
#include "kernel/device/ParameterExpression.h"

// Keeps the name pointer as given without copying the text, so the text must outlive the node. The
// tolerance starts out following the options, because tolFromOptions is 1 until setParam or
// applyDiscipline gives the node its own.
CKTnode::CKTnode(const char* internedName, int nodeKind, int nodeVisibility)
    : name(internedName), kind(nodeKind), visibility(nodeVisibility) {}

namespace {

// A null circuit skips the count, so setParam can still store a value without one.
void noteConvSettingsChanged(Circuit* circuit) {
  if (circuit)
    ++circuit->nodeConvSettingsVersion;
}

} // namespace

CKTnodeRare::~CKTnodeRare() {
  delete convFailureRecord;
  delete paramExpressions;
}

CKTnode::~CKTnode() = default;

// Reading never allocates: nodes without rare fields share one constant default record. A
// reference obtained that way keeps showing the defaults after ensureRare has made the node's own
// record.
const CKTnodeRare& CKTnode::rareFields() const {
  static const CKTnodeRare defaults;
  return rare ? *rare : defaults;
}

CKTnodeRare& CKTnode::ensureRare() {
  if (!rare)
    rare = std::make_unique<CKTnodeRare>();
  return *rare;
}

int CKTnode::setParam(Circuit* circuit, int id, const IFparamValue& value) {
  if (value.getKind() == IF_VALUE_EXPRESSION) {
    // A reference to the pointer in the rare record, so the list made below is stored in the node,
    // whose destructor path frees it.
    ExpressionParamList*& paramExpressions = ensureRare().paramExpressions;
    if (!paramExpressions)
      paramExpressions = new ExpressionParamList(ExpressionOwner::Node);
    paramExpressions->put(YRef<ParameterExpression>(
        YRef<NodeParameterExpression>::make(value.expression() ? value.expression() : "", id, this)));
    return OK;
  }
  const double v = value.getKind() == IF_VALUE_INTEGER ? value.integer() : value.real();
  switch (id) {
  case NodeParamNodeset:
    ensureRare().nodesetValue = v;
    nodesetGiven = 1;
    return OK;
  case NodeParamIc:
    ensureRare().icValue = v;
    icGiven = 1;
    return OK;
  case NodeParamNoConv:
    // Compared with zero, not assigned, since noConv is a small integer: 0.5 gives 1, where a
    // plain conversion would give 0.
    noConv = v != 0.0;
    noteConvSettingsChanged(circuit);
    return OK;
  case NodeParamAbsTol:
    absTol = v;
    // From here on absTolerance returns absTol, and applyDiscipline no longer changes it.
    tolFromOptions = 0;
    noteConvSettingsChanged(circuit);
    return OK;
  default:
    return E_BADPARM;
  }
}

double CKTnode::absTolerance(const Circuit* circuit) const {
  // Read through the circuit's pointers at each call, so a changed option takes effect without
  // visiting the nodes.
  if (circuit && tolFromOptions)
    return kind == NodeBranch ? *circuit->abstol : *circuit->vntol;
  return absTol;
}

// The first known discipline a node receives stays; later ones are only checked against it and can
// at most cause a warning.
void CKTnode::applyDiscipline(Circuit* circuit, const char* d) {
  const DisciplineSide side = kind == NodeBranch ? DisciplineFlow : DisciplinePotential;
  const OptionBlock* options = circuit->optionBlock;
  const double optionTolerance = side == DisciplineFlow ? options->abstol : options->vntol;
  const char* discipline = rareFields().discipline;
  if (!d || !*d) {
    if (!discipline && tolFromOptions) {
      absTol = optionTolerance;
      noteConvSettingsChanged(circuit);
    }
    return;
  }
  Discipline wanted;
  if (CKTfindDiscipline(circuit, d, &wanted) == OK) {
    if (!discipline) {
      CKTnodeRare& own = ensureRare();
      own.discipline = CKTinternName(circuit, d);
      if (tolFromOptions) {
        absTol = wanted.absTolerance(circuit, side);
        tolFromOptions = 0;
        noteConvSettingsChanged(circuit);
      }
      return;
    }
    Discipline existing;
    // Both names come from CKTinternName, so the pointers are compared instead of the text.
    // Differing disciplines still pass silently when their natures for this side have the same
    // name, ignoring case.
    if (discipline != CKTinternName(circuit, d) && CKTfindDiscipline(circuit, discipline, &existing) == OK &&
        !existing.natureName(side).equalsNoCase(wanted.natureName(side).view()))
      CKTwriteWarning(circuit,
                      "Discipline conflict on node '%s'. Attempt to connect incompatible disciplines '%s' and '%s'. "
                      "Using '%s'",
                      name, discipline, d, discipline);
    return;
  }
  if (discipline) {
    CKTwriteWarning(circuit,
                    "Discipline conflict on node '%s'. Attempt to connect unknown discipline '%s'. Using existing "
                    "discipline '%s'",
                    name, d, discipline);
    return;
  }
  CKTwriteWarning(circuit, "Unknown discipline '%s' on node '%s'. Using default", d, name);
  // tolFromOptions stays set, so a known discipline applied later can still supply the tolerance.
  if (tolFromOptions) {
    absTol = optionTolerance;
    noteConvSettingsChanged(circuit);
  }
}

// The circuit-level element lookups over the circuit's solver.
#include "kernel/solver/CircuitElementAccess.h"

#include <cassert>

#include "kernel/Circuit.h"
#include "kernel/CktErrorList.h"
#include "kernel/solver/ElementOwnerRecord.h"

// Both lookups pass the circuit's matrix handle to its solver, which must be set before the call;
// only the creating one also notes the owner.
Real80* devif_MakeElement(Circuit* circuit, int row, int column, int keepOutOfDc, const char* deviceTypeName) {
  assert(circuit && circuit->solver);
  CKTrecordElementOwner(circuit, row, column, deviceTypeName);
  Real80* cell = circuit->solver->getElement(circuit->matrix, row, column, keepOutOfDc != 0);
  // DummySolver answers null for every position, so an element requested while the circuit still
  // holds it ends here.
  if (!cell)
    CKTinternalError(circuit, "CircuitElementAccess", __LINE__, " no matrix cell for element (%d, %d) of device %s", row,
                     column, deviceTypeName ? deviceTypeName : "unknown");
  return cell;
}

Quad* CKTgetQuadElement(Circuit* circuit, int row, int column) {
  assert(circuit && circuit->solver);
  return circuit->solver->getQuadElement(circuit->matrix, row, column);
}

// Automatic shunt elements from circuit nodes to ground: shunt resistors for
// the life of the circuit ("rshunt"), shunt capacitors for one transient
// ("cshunt") or one pseudo-transient start-up ("ptaNodeVal").
#pragma once

#include "platform/support/YVector.h"

class Circuit;
struct CKTnode;
struct ShuntOptions;

// A conductance "$RSHUNT_<node>_0" at every eligible node that is not ground,
// not a branch current and (with skipConnectedNodes) not already joined to
// ground through batched resistors. Always 0.
int CKTaddShuntResistors(Circuit* circuit, double conductance, const ShuntOptions* options);
// A capacitor "$CSHUNT_<node>_0" at every eligible voltage node other than
// ground whose diagonal the matrix holds; the batch is rebuilt around them.
// Nothing while shunt capacitors are present or when the value is not positive.
int CKTaddShuntCapacitors(Circuit* circuit, double capacitance, const ShuntOptions* options);
// Removes them again; the state count returns to its value before the
// addition when nothing else took state slots meanwhile. Always 0.
int CKTremoveShuntCapacitors(Circuit* circuit);
// Marks every node that two-terminal batched elements of one kind (0
// capacitors, otherwise conductances) join to ground; node 0 is marked.
void CKTcapMarkGroundedNodes(Circuit* circuit, YVector<bool>& marks, int kind);
bool CKTshuntNodeEligible(const CKTnode* node, const ShuntOptions* options);

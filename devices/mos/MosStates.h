// State reservation of the MOS models: a block of double slots, or a block of
// 8-byte units from an even unit in the 80-bit and binary128 precisions.
#pragma once

class Circuit;
struct DEVinstance;

// Reserves `doubleSlots` or `wideUnits` by the circuit's precision and makes
// the block's start the instance's first state.
void assignMosStateBlock(Circuit* circuit, DEVinstance* instance, int* nextState, int doubleSlots, int wideUnits);

// The block of the Meyer-capacitance MOS models: 30 double slots, 54 units. 0.
int MOSassignStates(Circuit* circuit, DEVinstance* instance, int* nextState);

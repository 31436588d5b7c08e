// State reservation of the MOS models: a block of double slots, or a block of
// 8-byte units from an even unit in the 80-bit and binary128 precisions.
#pragma once

class Circuit;
struct DEVinstance;

// Double state slots after the instance's base; in the 80-bit and binary128
// precisions a slot k from 6 on sits at unit 2k - 6 as a value of two units.
inline constexpr int kMosStateVds = 0, kMosStateVgs = 1, kMosStateVbs = 2;
inline constexpr int kMosStateChanMax = 3, kMosStateBsMax = 4, kMosStateBdMax = 5;
inline constexpr int kMosStateGdCharge = 6, kMosStateGsCharge = 9, kMosStateGbCharge = 12;
inline constexpr int kMosStateBdCharge = 15, kMosStateBsCharge = 18;
inline constexpr int kMosStateGbMeyer = 21, kMosStateGsMeyer = 24, kMosStateGdMeyer = 27;
inline constexpr int kMosDoubleStates = 30, kMosWideStates = 54;
// The charge-model variants have no Meyer triples.
inline constexpr int kMosChargeModelDoubleStates = 21, kMosChargeModelWideStates = 36;

// Reserves `doubleSlots` or `wideUnits` by the circuit's precision and makes
// the block's start the instance's first state.
void assignMosStateBlock(Circuit* circuit, DEVinstance* instance, int* nextState, int doubleSlots, int wideUnits);

// The block of the Meyer-capacitance MOS models: kMosDoubleStates slots or
// kMosWideStates units. 0.
int MOSassignStates(Circuit* circuit, DEVinstance* instance, int* nextState);

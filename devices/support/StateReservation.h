// Reserving a device instance's block of state slots in the precision of the
// circuit, where 80-bit and binary128 values take two 8-byte slots each.
#pragma once

class Circuit;
struct DEVinstance;

// The size (bytes) and alignment (bytes) of a state block in one precision.
struct StateBlockSize {
  int bytes;
  int alignment;
};

// Picks the size of the precision given by the flags (quad first), rounds the
// next free state index up to the alignment counted in 8-byte slots, returns
// that index as the block's base and advances the index past the block.
int reserveStateBlock(StateBlockSize doubleSize, StateBlockSize extendedSize, StateBlockSize quadSize, bool quad,
                      bool extended, int* nextState);

// Five double slots, or eight slots from an even base in the 80-bit and
// binary128 precisions; the base becomes the instance's first state. 0.
int assignFiveStates(Circuit* circuit, DEVinstance* instance, int* nextState);

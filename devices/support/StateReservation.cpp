// State-block reservation per precision.
#include "devices/support/StateReservation.h"

#include <cassert>

#include "kernel/Circuit.h"
#include "kernel/device/DEVinstance.h"

// Turns sizes in bytes into ranges of 8-byte state slots on a counter the caller passes along, so
// blocks reserved in turn do not overlap.
int reserveStateBlock(StateBlockSize doubleSize, StateBlockSize extendedSize, StateBlockSize quadSize, bool quad,
                      bool extended, int* nextState) {
  const StateBlockSize size = quad ? quadSize : extended ? extendedSize : doubleSize;
  const int slotAlignment = size.alignment > 8 ? size.alignment / 8 : 1;
  assert(*nextState >= 0);
  // Integer division rounds the base up: 7 with two-slot alignment gives (7 + 1) / 2 * 2 = 8, and
  // 8 stays 8.
  const int base = (*nextState + slotAlignment - 1) / slotAlignment * slotAlignment;
  *nextState = base + (size.bytes + 7) / 8;
  return base;
}

int assignFiveStates(Circuit* circuit, DEVinstance* instance, int* nextState) {
  instance->firstState = reserveStateBlock({40, 8}, {64, 16}, {64, 16}, circuit->precisionMode == PrecisionQuad,
                                           circuit->precisionMode == PrecisionExtended, nextState);
  return 0;
}

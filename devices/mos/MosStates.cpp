// State reservation of the MOS models.
#include "devices/mos/MosStates.h"

#include "kernel/Circuit.h"
#include "kernel/device/DEVinstance.h"
#include "devices/support/StateReservation.h"

void assignMosStateBlock(Circuit* circuit, DEVinstance* instance, int* nextState, int doubleSlots, int wideUnits) {
  // Each pair is bytes and alignment: from nextState 7, 54 wide units start at even unit 8 and end
  // at 62.
  instance->firstState =
      reserveStateBlock({doubleSlots * 8, 8}, {wideUnits * 8, 16}, {wideUnits * 8, 16},
                        circuit->precisionMode == PrecisionQuad, circuit->precisionMode == PrecisionExtended, nextState);
}

int MOSassignStates(Circuit* circuit, DEVinstance* instance, int* nextState) {
  // The first 6 slots keep one unit and the other 24 take two, so 30 slots become 54 units.
  assignMosStateBlock(circuit, instance, nextState, kMosDoubleStates, kMosWideStates);
  return 0;
}

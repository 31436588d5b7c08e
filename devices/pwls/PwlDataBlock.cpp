// Defaults of the data-block protocol.
#include "devices/pwls/PwlDataBlock.h"

int PwlDataBlock::exactValue(double, double*) { return pwlExactNone; }

bool PwlDataBlock::isPulseType() const { return false; }

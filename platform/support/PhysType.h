// Physical-type codes of parameters and result vectors, and the lookup of a
// unit class name such as "PT_OHM".
#pragma once

enum PhysType : int {
  PT_UNKNOWN = 0,
  PT_NONE = 1,
  PT_VOLT = 2,
  PT_AMP = 3,
  PT_SECOND = 4,
  PT_HERTZ = 5,
  PT_OHM = 6,
  PT_SIEMEN = 7,
  PT_FARAD = 8,
  PT_COULOMB = 9,
  PT_WATT = 10,
  PT_DIGITAL = 23, // the state of a digital node
};

// The code of a unit class name (case-blind); PT_UNKNOWN for null or unknown names.
PhysType sp_GetPhysTypeFromString(const char* name);

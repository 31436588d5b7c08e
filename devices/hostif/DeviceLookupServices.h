// Host services that find device types: by type index and by name, in the
// circuit's device database or, without a circuit, the process-wide one.
#pragma once

class Circuit;
struct SPICEdev;

// Stores the type's descriptor (the empty descriptor for an unused index) and
// answers whether it is non-null, which it always is.
bool devif_GetDevice(Circuit* circuit, int type, SPICEdev** device);
// The type index of a device name; -1 when unknown.
int devif_FindDevice(Circuit* circuit, const char* name);

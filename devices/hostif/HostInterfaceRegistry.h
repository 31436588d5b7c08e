// The host service table that the device libraries hand to the plug-ins and
// the device-file loader they open. The table gathers services of every layer,
// so the program's top layer registers it here; device libraries only pass it on.
#pragma once

struct ExtdevDllInterface;

// The registered table; null before any registration (a loaded library then
// receives null).
const ExtdevDllInterface* DEVhostInterface();
void DEVsetHostInterface(const ExtdevDllInterface* table);

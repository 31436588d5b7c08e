// The program's host service table: one constant instance, complete from the
// start, registered with the device libraries during static initialisation.
#pragma once

struct ExtdevDllInterface;

const ExtdevDllInterface* extdev_HostInterface();

// Where the last sensitivity run of each sensitivity identifier left its data,
// for the worst-case runs of the process that name no input file. Shared by
// every run of the process, runs on parallel threads included.
#pragma once

#include "platform/support/YString.h"

// Records (or replaces) the file of the identifier, compared without regard to case.
void registerSensitivityFile(const YString& sensitivityId, const YString& fileName);
// The file of the identifier; empty when no sensitivity run registered one.
YString registeredSensitivityFile(const YString& sensitivityId);

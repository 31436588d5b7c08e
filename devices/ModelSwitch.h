// Moving instances between the models of a family so that each instance hangs
// on a variant that fits it, and parking the family models left without
// instances so that the other passes skip them.
#pragma once

#include <cstdio>

class Circuit;

// One device type: 0, or 34 (ER_GENERAL) when some instance fits no model of
// its family. With option "binDiag" each switch is logged to `listFile`
// (the run's list file; may be null).
int CKTmodelSwitch(Circuit* circuit, std::FILE* listFile, int type);
// Every device type that can test fits: its parked models come back, its
// instances are switched and its models without instances are parked again.
// A result other than 0 and 34 ends the pass; otherwise the first failure
// of any type is returned.
int CKTmodelSwitchPass(Circuit* circuit, std::FILE* listFile);

// The scale of the independent sources during the pseudo-transient start-up.
#pragma once

class Circuit;

// 1 unless a pseudo-transient runs; then time / "ptaRampTime" while below it.
double CKTsourceRampFactor(Circuit* circuit);
double devif_GetPtaRampFactor(Circuit* circuit);

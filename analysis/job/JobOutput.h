// What every result group of a circuit's current job carries: its output
// vectors named, the job's descriptor kind and name, the circuit description.
#pragma once

class AnalysisOutput;
class Circuit;

// `fallbackKind` stands for the kind when the job's descriptor is not registered.
void CKTdescribeJobOutput(Circuit* circuit, AnalysisOutput* output, int fallbackKind);

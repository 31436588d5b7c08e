// What devices may ask of the running analysis: the circuit's jobs, a
// parameter of the current analysis by name, and the analysis and job names.
#pragma once

class Circuit;
class IFparamValue;
class JOB;

// The circuit's current job, or its sweep job; false when there is none.
bool CKTcurrentJob(Circuit* circuit, JOB** out);
bool CKTalternateJob(Circuit* circuit, JOB** out);
// A parameter of the current job when its descriptor kind is `kind`: the
// descriptor's table is searched from its last entry for a keyword matching
// `name` (case-blind) whose ask succeeds; true with its value and type flags.
bool CKTfindAnalysisParam(Circuit* circuit, int kind, const char* name, IFparamValue* value, int* typeFlags);
// The same for real parameters only; true with the value.
bool devif_GetAnalysisParam(Circuit* circuit, int kind, const char* name, double* out);
// The current analysis' descriptor name (such as "TRAN") and the job's name.
bool devif_GetAnalysisName(Circuit* circuit, const char** analysisName, const char** jobName);

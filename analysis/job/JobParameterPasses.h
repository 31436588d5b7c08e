// The parameter passes of a job: every level up to swept quantities once
// before its first point, and at every step of a multi-step run the one
// level the step can change; model switching follows the passes. A
// statistical run calls the statistical analyses' services around them.
#pragma once

#include "analysis/multistep/SweepIterator.h"

class Circuit;
class JOB;
class MonteCarloContext;
class RunContext;

// 0, or 34 when a pass failed (every pass still ran; the failures have been
// reported) or when a statistical run finds no statistical analyses
// installed. The run context gives model switching its list file.
int CKTsetupStepParameters(Circuit* circuit, RunContext* context);
int CKTevaluateStepParameters(Circuit* circuit, RunContext* context, YRef<SweepIterator> iterator);
// The iterator of a step pass, for the statistical functions that read the
// pass; null in the passes of the set-up.
SweepIterator* CKTpassSweepIterator(const MonteCarloContext& pass);

// The current job when it has "sens" set, otherwise the sweep job.
JOB* CKTsensitivityJob(Circuit* circuit);
// Its "span"; 0 without one.
double CKTsensitivitySpan(Circuit* circuit);

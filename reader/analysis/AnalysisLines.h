// Analysis lines turned into the circuit's analysis jobs, with the form of
// their parameters and an optional SWEEP specification.
#pragma once

#include <list>
#include <vector>

#include "platform/support/YString.h"

class Circ;
class JOB;
class NetlistLine;

// Makes the job of the line's analysis and reads its parameters; true when
// a job was made (whatever the parameters then reported).
bool enterAnalysisLine(NetlistLine& line, Circ& circ);
// Enters the analysis card; gives the names of swept parameters and whether
// the jobs ask for Monte Carlo, sensitivity or worst case. True when a
// swept parameter was found.
bool enterAnalysisCard(NetlistLine& card, Circ& circ, std::list<YString>& sweepNames, bool& monteCarlo,
                       bool& sensitivity);
// The names the job sweeps ("param", "optparams"); true for a "param" name.
bool collectSweepParams(JOB* job, std::list<YString>& names);
// Analysis and option texts given outside the netlist; false when one of
// them is neither or its analysis cannot be made.
bool enterAnalysisLines(const std::vector<YString>& texts, Circ& circ, std::list<YString>* optionNames);

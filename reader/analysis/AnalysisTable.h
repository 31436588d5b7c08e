// The analysis keywords: the job type and title of each, the handler that
// reads its parameters, and the test whether a text is an analysis line.
#pragma once

#include <array>
#include <cstdint>

#include "platform/support/YString.h"

class Circ;
class JOB;
class NetlistLine;

using AnalysisHandler = void (*)(Circ& circ, NetlistLine& line, JOB* job);

void enterTranLine(Circ& circ, NetlistLine& line, JOB* job);
void enterAcLine(Circ& circ, NetlistLine& line, JOB* job);
void enterNoiseLine(Circ& circ, NetlistLine& line, JOB* job);
void enterDcLine(Circ& circ, NetlistLine& line, JOB* job);
void enterTfLine(Circ& circ, NetlistLine& line, JOB* job);
void enterSensLine(Circ& circ, NetlistLine& line, JOB* job);

struct AnalysisTableRow {
  const char* keyword;
  std::int32_t type; // the job's descriptor kind
  const char* title;
  AnalysisHandler handler; // null: the line takes no parameters
};

inline constexpr std::array<AnalysisTableRow, 7> AnalysisTable = {{
    {".tran", 0, "Transient", enterTranLine},
    {".op", 2, "DC operating point", nullptr},
    {".ac", 3, "Small signal AC", enterAcLine},
    {".noise", 4, "Noise", enterNoiseLine},
    {".dc", 1, "DC Sweep", enterDcLine},
    {".tf", 6, "Small signal transfer function", enterTfLine},
    {".sens", 5, "Sensitivity", enterSensLine},
}};

// The first word of the text (ended by a blank, a line end, '(', ')', ','
// or '='; not by a tab) is an analysis keyword.
bool isAnalysisLine(const YString& text);
// Words after the keyword of an analysis that takes no parameters (".op")
// change nothing: a warning on the line names them.
void warnIgnoredAnalysisWords(NetlistLine& line);

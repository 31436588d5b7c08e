// The report data of a statistical run, compiled from its index file and the
// files it lists, and what is made of them: the HTML reports of sensitivity,
// Monte Carlo and worst-case runs, and the run's result file, itself a
// sensitivity data file.
#pragma once

#include <vector>

#include "platform/support/YString.h"
#include "statistics/RandomVarTable.h"

struct ReportParameter {
  YString name;
  double nominal = 0;
  double used = 0;
  double tolerance = 0;
  bool hasTolerance = false;
};

struct ReportStep {
  YString name;       // the variable of a sensitivity step
  std::int32_t caseNumber = 0;
  YString seed;       // of a Monte Carlo step
  YString description; // of a worst-case step
  std::vector<ReportParameter> parameters;
};

struct StatisticalReport {
  YString title;
  YString analysis;
  YString group;
  YString date;
  std::vector<ReportStep> steps;
  std::vector<MeritFunctionDef> merits;
};

// Reads the index file and every file it lists (each once); false when the
// index file cannot be read. `problems` receives a message for each file that
// cannot be read, naming it: the report then lacks what that file holds.
bool compileStatisticalReport(const YString& indexFile, StatisticalReport& report, std::vector<YString>& problems);

enum class ReportKind { Sensitivity, MonteCarlo, WorstCase };
// Writes the HTML page of the kind, linking the style sheet; empty when
// written, else the message saying why not.
YString writeStatisticalHtmlReport(ReportKind kind, const YString& htmlFile, const YString& styleSheet,
                                   const StatisticalReport& report);
// Writes the report data as an "msw" file that loads as a sensitivity data
// file; empty when written, else the message saying why not.
YString writeStatisticalResultFile(const YString& fileName, const StatisticalReport& report);

// The list-file report's pieces that need no simulation: the box layout, the
// header box, the statistics blocks.
#pragma once

#include <cstdio>
#include <vector>

#include "platform/support/YString.h"

class Circuit;

// The widest of 80 and each line's length plus 7.
int boxWidth(const std::vector<YString>& lines);
// "*   text" padded to the box's right side.
void printBoxLine(std::FILE* file, const YString& text, int width);
// Product, platform and architecture; then the title and the netlist.
void writeListFileHeader(std::FILE* file, const YString& title, const YString& netlistPath);
// "Analysis concluded <date> <time>".
void writeAnalysisConcluded(std::FILE* file);
// The circuit's statistics of the job just run; `buildTime` is the circuit build's.
void writeAnalysisStatistics(std::FILE* file, Circuit* circuit, double buildTime);
// An empty list writes nothing; otherwise each text on its own line between empty lines.
void printMessageList(std::FILE* file, const std::vector<YString>& messages);
// Closes a list file; false when a write to it failed (a full disk, say).
bool closeListFile(std::FILE* file);
// Date and time of day as the list file and the banners show them.
YString formattedDate();
YString formattedTime();

// The text header of a data file's plot, handed out a piece at a time (a
// group may have millions of variables), so that it can be written to a
// stream, placed at an offset or only measured.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/results/RawRows.h"

struct ResultGroup;

using RawTextSink = std::function<void(std::string_view)>;

// The "Date:" line's text for the present time; empty when it is unknown.
void rawFileDate(char (&date)[64]);
// The header of the group's main plot, up to and with its "Binary:" line.
void rawHeader(const ResultGroup& group, const std::vector<RawFileVariable>& variables, std::size_t points,
               bool complex, const char* date, const RawTextSink& out);
// The size of the header rawHeader gives, measured without building it,
// from the count of the variables and the size of their lines.
std::uint64_t rawHeaderBytes(const ResultGroup& group, std::size_t variableCount, std::uint64_t variableLineBytes,
                             std::size_t points, bool complex, const char* date);
// The size of the lines rawVariableLines gives.
std::uint64_t rawVariableLineBytes(const ResultGroup& group, const std::vector<RawFileVariable>& variables);
// The variable lines ("\t<index>\t<name>\t<type>") of a plot's header.
void rawVariableLines(const ResultGroup& group, const std::vector<RawFileVariable>& variables, const RawTextSink& out);

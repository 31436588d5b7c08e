// The text of a library definition for display: the lines of its byte range,
// optionally with the comment block just above it, or the literal file text
// with the requested name on the definition line.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/support/SymbolLoc.h"

// How far before a definition its comment block is looked for.
inline constexpr std::int64_t kHeaderLookBack = 1600;

// The definition's lines; nullopt when the file cannot be read.
std::optional<std::vector<std::string>> definitionText(const SymbolLoc& location, bool header);
// "** From <path>", an empty line, then the definition's lines, its name
// replaced by `requestedName` when that differs from the name as written.
std::optional<std::vector<std::string>> literalDefinitionText(const SymbolLoc& location, const YString& requestedName,
                                                              bool header);
// The line with its second word (separators blank, tab, '=', ',', '(' and
// ')') replaced by `newName`, padded with blanks to the length of the
// separators and name it replaces.
std::string replaceDefinitionName(const std::string& line, const std::string& newName);
// The text as UTF-8: kept when it is valid UTF-8, else read as Latin-1.
std::string toUtf8(const std::string& text);

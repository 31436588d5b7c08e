// Reading parameter definitions from text (".param" lines, the defaults of a
// ".subckt" line, the parameters of an X line) and the names a ".param" line
// of a subcircuit body defines.
#pragma once

#include <list>

#include "reader/entry/ParamDefinition.h"

class DeviceDatabaseInterface;
class NetlistLine;

// Reads name and value pairs up to the end of the text or "pinnames:"; the
// definitions go to the front of `out`, so the list ends in reverse order of
// the text. A name given twice keeps the last value. Bad pairs are reported
// on the line and skipped.
void parseParamDefinitions(DeviceDatabaseInterface* devices, const char*& cursor, NetlistLine& line,
                           std::list<ParamDefinition>& out, const ParamScanFlags& flags);
// The names a ".param" text defines: distribution functions to `functions`
// (flag set), the others to `names`.
void collectParamNames(DeviceDatabaseInterface* devices, const YString& text, std::list<YString>& names,
                       std::list<NamedFlag>& functions, bool hspiceDialect);
// Adds each definition's name to `names` unless it is there (case ignored).
void collectDefinitionNames(const std::list<ParamDefinition>& definitions, std::list<YString>& names);

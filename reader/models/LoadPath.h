// Paths of files that model and device parameters and option values name:
// logical folder names translated, relative names placed beside the file
// that names them, and files the netlist embeds found first.
#pragma once

#include "platform/support/YString.h"

class EmbeddedFileList;

// Logical folder names translated; a relative path joined to the folder of
// `sourceFile`.
YString resolveNetlistPath(const YString& name, const YString& sourceFile);
// The path of the netlist's embedded file of that name when there is one,
// else resolveNetlistPath.
YString resolveLoadPath(const YString& name, const YString& sourceFile, const EmbeddedFileList* embeddedFiles);

// The lookup of one model or subcircuit definition in the model library by
// name, model type (or device letter) and simulator dialect.
#pragma once

#include "platform/support/SymbolLoc.h"
#include "platform/support/YString.h"

class MessageHandler;

// Searches the configured library groups in order. With a preferred file,
// only a definition in that file counts at first; when none is found there,
// the search runs again without it. `pins` is the definition's terminal count
// (a subcircuit's nodes, else the most its device letter allows), -1 when
// not found.
bool findModelDefinition(const YString& name, const YString& type, const YString& simulator, SymbolLoc& location,
                         int& pins, const YString& preferredFile, MessageHandler* handler);

// Whether two paths name one file (both must exist).
bool sameFile(const YString& a, const YString& b);

// The circuit's random-variable table written as a sensitivity data file
// together with one merit function whose values a caller gives.
#pragma once

#include "platform/support/YRef.h"
#include "platform/support/YString.h"
#include "platform/support/YVector.h"
#include "statistics/MeritFunction.h"

class Circuit;

// Writes the table's steps and the merit function {name, expression,
// results} to `fileName`; true when the file was written.
bool CKTwriteRandomVarFile(Circuit* circuit, const YString& name, const YString& expression,
                           const YRef<YVector<MeritResult>>& results, const YString& fileName);

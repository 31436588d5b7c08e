// Sensitivity data files: the index file that lists a run's "msw" files, and
// the reading of a sensitivity data file with every file it lists.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "platform/support/YString.h"
#include "statistics/RandomVarTable.h"

// Writes an index file listing `fileNames` in order; false, with the message
// in `failure` when given, when it cannot be written.
bool writeSensitivityIndexFile(const std::vector<YString>& fileNames, const YString& fileName,
                               YString* failure = nullptr);

// NotWellFormed: the file opens but its text is no well-formed XML.
// OutOfMemory: the file, with what it lists, does not fit in memory.
// UnknownStep: a step names a variable that the caller's test does not know.
enum class SensitivityReadResult {
  Read = 0,
  WrongVersion = 1,
  NotLoaded = 2,
  NotWellFormed = 3,
  OutOfMemory = 4,
  UnknownStep = 5
};

// Whether a step of that name may be read.
using SensitivityStepTest = std::function<bool(std::string_view name)>;

// Reads one file, and every file its "append" elements list, into the merit
// list and the step list, in document order with each listed file in its
// place, holding one document at a time. A file is read once however often
// it is listed, so a file listing itself ends. Listed files of another
// version are passed over. A file that is missing or no plain file
// (platform/support/UserInputFile.h), or a listed file that is not
// well-formed or does not fit in memory, or a user's file that the run
// writes (platform/support/RunFiles.h), is not read: the messages naming it
// and the cause go to `failures` when given. With `known`, the read ends at
// the first step whose name it refuses.
SensitivityReadResult readSensitivityFile(const YString& fileName, std::vector<MeritFunctionDef>& merit,
                                          std::vector<RandomVarStep>& steps,
                                          std::vector<YString>* failures = nullptr,
                                          const SensitivityStepTest& known = {},
                                          SensitivityFiles whose = SensitivityFiles::User);
// The same from the text of a document; listed files are read from disk.
SensitivityReadResult readSensitivityText(const char* text, std::size_t length, std::vector<MeritFunctionDef>& merit,
                                          std::vector<RandomVarStep>& steps,
                                          std::vector<YString>* failures = nullptr);
// The messages naming a file read with `result` and the cause, for the
// results that are no plain refusal: not well-formed (with the reader's
// message, taken from sp_LastXmlError) and out of memory. Empty otherwise.
std::vector<YString> sensitivityReadFailure(SensitivityReadResult result, const YString& fileName);

// Sensitivity data files: the index file that lists a run's "msw" files, and
// the reading of a sensitivity data file with every file it lists.
#pragma once

#include <vector>

#include "platform/support/YString.h"
#include "statistics/RandomVarTable.h"

// Writes an index file listing `fileNames` in order; false, with the message
// in `failure` when given, when it cannot be written.
bool writeSensitivityIndexFile(const std::vector<YString>& fileNames, const YString& fileName,
                               YString* failure = nullptr);

// NotWellFormed: the file opens but its text is no well-formed XML.
enum class SensitivityReadResult { Read = 0, WrongVersion = 1, NotLoaded = 2, NotWellFormed = 3 };

// Reads one file, and every file its "append" elements list, into the merit
// list and the step list. Listed files that fail are passed over; a file is
// read once however often it is listed, so a file listing itself ends. A
// file that is no plain file, or a user's file that the run writes, is not
// read (platform/support/UserInputFile.h, RunFiles.h): the messages refusing
// such files go to `refusals` when given.
SensitivityReadResult readSensitivityFile(const YString& fileName, std::vector<MeritFunctionDef>& merit,
                                          std::vector<RandomVarStep>& steps,
                                          std::vector<YString>* refusals = nullptr,
                                          SensitivityFiles whose = SensitivityFiles::User);
// The same from the text of a document; listed files are read from disk.
SensitivityReadResult readSensitivityText(const char* text, std::size_t length, std::vector<MeritFunctionDef>& merit,
                                          std::vector<RandomVarStep>& steps,
                                          std::vector<YString>* refusals = nullptr);

// The block form of the analysis settings a front end's analysis dialog
// exchanges with the program: the settings of one sweep, of one set of
// analyses, and the whole pre-scan answer (option defaults, two sets of
// settings, the options the lines change and three further texts).
#pragma once

#include "platform/support/MessageBlock.h"
#include "runcontrol/NetlistPrescan.h"

constexpr int kSweepBlockBaseBytes = 101;
constexpr int kSettingsBlockBaseBytes = 1154;
constexpr int kChooseHeaderBytes = 48;

void writeSweepBlock(BlockWriter& writer, const SweepSettings& sweep);
int sweepBlockBytes(const SweepSettings& sweep);
// A list count of 0 leaves the values as they were.
bool readSweepBlock(BlockReader& reader, SweepSettings& sweep);

void writeSettingsBlock(BlockWriter& writer, const AnalysisSettings& settings);
int settingsBlockBytes(const AnalysisSettings& settings);
bool readSettingsBlock(BlockReader& reader, AnalysisSettings& settings);

void writeChooseBlock(BlockWriter& writer, const ChooseSettings& settings);
int chooseBlockBytes(const ChooseSettings& settings);
// Replaces the options; the other fields are overwritten field by field.
bool readChooseBlock(BlockReader& reader, ChooseSettings& settings);

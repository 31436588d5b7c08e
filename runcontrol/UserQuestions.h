// The questions that run control asks the user, with their titles.
#pragma once

// Asked where a pause is due but the analysis cannot resume from there.
constexpr const char* kAbortOnlyQuestion =
    "The simulation can only be aborted at this point\nYou will not be able to resume. Do you wish to abort?";
constexpr const char* kAbortOnlyTitle = "Simulation Abort";

// Asked when a new run is started while a run is paused.
constexpr const char* kRunInProgressQuestion = "There is a run in progress\nDo you wish it to continue?";
constexpr const char* kRunInProgressTitle = "Run in progress";

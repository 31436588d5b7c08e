// The application's style sheet: the one that start-up loads for the status
// window, and the command "LoadSimulatorStyleSheet" that replaces it.
#pragma once

// Loads "%SHAREPATH%/ui/" followed by the option "SystemStyle" as the
// application's style sheet; a file that cannot be read gives none.
void loadStartupStyleSheet();

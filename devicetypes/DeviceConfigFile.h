// The device configuration file: lines of the ".map" format read once at
// start-up into the process-wide model map. The user option "DevConfigFile"
// names it.
#pragma once

class ModelMapTable;

// Applies every line of the file named by "DevConfigFile" to the table with
// the process-wide device database; a file that cannot be opened is skipped.
// A "report" key keeps its value for the lines after it.
void readDeviceConfigFile(ModelMapTable& table);

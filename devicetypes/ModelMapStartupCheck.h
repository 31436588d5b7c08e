// The start-up check of the process-wide model map and the reading of the
// device configuration file, registered under the hook "PostInit2" so that
// they run once every device is installed.
#pragma once

void readConfig(void*);

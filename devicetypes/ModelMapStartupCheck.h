// The start-up check of the process-wide model map, registered under the
// hook "PostInit2" so that it runs once every device is installed.
#pragma once

void readConfig(void*);

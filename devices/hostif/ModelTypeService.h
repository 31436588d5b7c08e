// The host service that names the simulator device for a model type.
#pragma once

class YString;

// The device name that the process-wide model map gives the model type name,
// level and version, written into `out` (empty when none); returns `out`.
YString* devif_MapModelType(YString* out, const char* typeName, int level, const char* version);

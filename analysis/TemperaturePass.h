// The device temperature pass: every device type's temperature and
// pre-calculation operation over its models, then the batched elements.
#pragma once

class Circuit;

// 0, the first failing device type's code, or 34 after a floating-point fault
// in a device or with errors on the circuit's error list.
int CKTtemperature(Circuit* circuit);

// The texts of the "Floating point error" event that a failed device load
// logs, and the test for the exceptions that stand for a floating-point fault.
#pragma once

#include "platform/support/YString.h"

class Circuit;
class QuorvaneException;
struct SPICEdev;

// Kinds 1 and 2 are the floating-point faults.
bool isFloatingPointFault(const QuorvaneException& fault);

// "Device: <description>, Instance: <name>" for a known instance, else
// "Instance: <name>" ("unknown" without a name); " line: N" when known.
YString CKTloadFailureText(Circuit* circuit);

// "Device <description> Inst: <name>" with " line: N" when known.
YString CKTisolatedLoadFailureText(Circuit* circuit, const SPICEdev* device);

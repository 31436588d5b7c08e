// Texts of the "Floating point error" event of the device loads.
#include "devices/load/LoadFailureText.h"

#include <string>

#include "kernel/Circuit.h"
#include "kernel/InstanceLookup.h"
#include "kernel/QuorvaneException.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/DeviceDatabaseInterface.h"

namespace {

constexpr int kFloatingPointKind = 1;
constexpr int kFloatingPointTrapKind = 2;

const char* instanceNameOrUnknown(const Circuit* circuit) {
  return circuit->currentInstanceName ? circuit->currentInstanceName : "unknown";
}

void appendLine(const Circuit* circuit, std::string& text) {
  // A line number of zero or less counts as unknown and adds nothing to the text.
  if (circuit->currentLine > 0)
    text += " line: " + std::to_string(circuit->currentLine);
}

const char* describe(const SPICEdev* device) {
  // A missing device or description becomes an empty string, so the callers can append the result
  // unchecked.
  return device && device->description ? device->description : "";
}

} // namespace

bool isFloatingPointFault(const QuorvaneException& fault) {
  return fault.code() == kFloatingPointKind || fault.code() == kFloatingPointTrapKind;
}

YString CKTloadFailureText(Circuit* circuit) {
  const char* name = instanceNameOrUnknown(circuit);
  int type = -1;
  DEVinstance* instance = nullptr;
  std::string text;
  // The lookup fills in the type and the instance, and both are used only when it succeeds.
  // Without a current name it searches for "unknown" and normally takes the shorter form.
  if (CKTfindInstance(circuit, &type, &instance, name, true) == OK && instance) {
    text = "Device: ";
    // For a resistor the text could read "Device: Resistor, Instance: R1 line: 12".
    text += describe(circuit->deviceDatabase->device(type));
    text += ", Instance: ";
  } else {
    text = "Instance: ";
  }
  text += name;
  appendLine(circuit, text);
  return YString(text.c_str());
}

// The caller already knows the device, so no lookup is made and a missing instance name does not
// drop the description.
YString CKTisolatedLoadFailureText(Circuit* circuit, const SPICEdev* device) {
  std::string text = "Device ";
  text += describe(device);
  text += " Inst: ";
  text += instanceNameOrUnknown(circuit);
  appendLine(circuit, text);
  return YString(text.c_str());
}

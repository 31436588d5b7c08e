// Small passes over a circuit's device types: the model audit, probe
// registration and output, and the restart and advanced-iteration checks.
#pragma once

#include "kernel/device/DeviceAuditRecords.h"
#include "platform/support/YList.h"
#include "platform/support/YString.h"

class Circuit;
class ProbeValueSink;
struct DEVinstance;

// Adds every finding of the devices' audits and the diode transit-time rule
// at the head of `findings`; 0.
int CKTmodelAudit(Circuit* circuit, YList<AuditEntry>* findings);
// The device's answer; 7 when it registers no probes.
int CKTregisterProbe(Circuit* circuit, DEVinstance* instance, int probeId, int outputIndex);
// Every device type with models that writes probes writes them into `output`,
// then the batched elements do; 0.
int CKTwriteProbes(Circuit* circuit, ProbeValueSink* output);
// 1 when every instance may restart a transient; else 0 with the names of the
// refusing device types added at the head of `names`.
int CKTnonRestartableDevices(Circuit* circuit, YList<YString>* names);
// 1 when every instance supports advanced iteration; else 0 with the names of
// the device types that do not added at the head of `names`.
int CKTadvancedIterationSupport(Circuit* circuit, YList<YString>* names);

// Writing the probed currents of the batched capacitors and conductances into
// a run's output record.
#pragma once

class Circuit;
class ProbeValueSink;

// Copies changed probe settings into the run-time records first; then every
// probed capacitor writes its present current, and every probed conductance
// its current G·(V(ctrlPos) − V(ctrlNeg)), each times its coefficient, to its
// one or two outputs. Where the output keeps a row, the values are stored in
// it (the probes placed in its layout once); the others go by index. Always 0.
int CKTcapWriteProbes(Circuit* circuit, ProbeValueSink* output);

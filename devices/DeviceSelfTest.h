// Looking at every installed device from outside a run: the consistency check
// of descriptor tables against device operations, and the listing of each
// device's load-cost weight. Output goes to the standard message output.
#pragma once

class Circuit;
class DeviceDatabaseInterface;
struct DEVinstance;
struct DEVmodel;

// Creates one model and one instance of every device type in a scratch
// circuit and exercises every parameter; the result of deleting the circuit.
int DEVcheckDevices(DeviceDatabaseInterface* database, bool listUnchecked);
// 1 when an error was found in the model's parameters, else 0.
int CKTcheckModelParams(Circuit* circuit, bool listUnchecked, DEVmodel* model);
// 1 when an error was found in the instance's parameters, else 0.
int DEVcheckInstanceParams(Circuit* circuit, bool listUnchecked, DEVinstance* instance);
// One line "<device>;<weight>" per device type, from the highest index down.
void DEVdisplayDeviceWeights(DeviceDatabaseInterface* database);

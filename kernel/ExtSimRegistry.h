// The process-wide registry of co-simulators (at most 20) and their commands,
// and the operations that run over every co-simulator for one circuit.
#pragma once

#include <vector>

#include "kernel/ExtSimInterface.h"

inline constexpr int kMaxExtSimulators = 20;

// Loads the built-in co-simulators and those of the "devices" folder once per
// process (hook "PostInit", function "installEvt") and registers their command
// names as script commands.
void extSimLoadAll();
// False, without registering, when the registry is full.
bool extSimRegister(ExtSimInterface* table);
int extSimCount();
ExtSimInterface* extSimAt(int index);
// The command names of every co-simulator; the second loads them first.
bool extSimListNames(std::vector<YString>* out);
bool extSimGetCommandNames(std::vector<YString>* out);
// Runs a co-simulator command; true when one handled it.
bool extSimRunCommand(const char* commandLine, YString* text);

// A co-simulator that the program itself provides, known under a library name
// of the built-in table ("XSpice"): the module that implements it registers
// its init function with a static object of this type.
class ExtSimBuiltinRegistration {
public:
  ExtSimBuiltinRegistration(const char* libraryName, ExtSimInitFunction init);
};

// Run control installs the function that turns each co-simulator command name
// into a script command.
using ExtSimCommandRegistrar = void (*)(const YString& commandName);
void setExtSimCommandRegistrar(ExtSimCommandRegistrar registrar);

// Per-circuit operations. "All agree": every co-simulator is called, from the
// highest index down, and the result is the logical and (true with none).
bool CKTextSimCreateData(Circuit* circuit);
bool CKTextSimDeleteData(Circuit* circuit);
bool CKTextSimConnectPorts(Circuit* circuit, DEVinstance* instance, const char* nodeName, int connectionIndex, int portIndex,
                           const char* portType, bool flag);
bool CKTextSimAcceptTimePoint(Circuit* circuit, double time);
bool CKTextSimBeginJob(Circuit* circuit);
bool CKTextSimBeginSweepPoint(Circuit* circuit, bool atStartPoint, int jobType);
bool CKTextSimBeginTimePoint(Circuit* circuit, double time);
bool CKTextSimOpIterate(Circuit* circuit, bool* done, double value);
bool CKTextSimOpStart(Circuit* circuit);
bool CKTextSimOpReport(Circuit* circuit, std::vector<YString>* out);
bool CKTextSimNoteNode(Circuit* circuit, const char* nodeName);
// The bridge requests of every co-simulator together, highest index first;
// the array stays valid until the next call for the circuit.
bool CKTextSimGetBridgeRequests(Circuit* circuit, ExtSimBridgeRequest* const** requests, int* count);
bool CKTextSimListOutputs(Circuit* circuit, std::vector<ExtSimOutput>* out);
bool CKTextSimWriteEventData(Circuit* circuit, NewEvtDataHandler* handler, bool flag);
bool CKTextSimNextEventTime(Circuit* circuit, double* time, int* index);
bool CKTextSimAdvanceTo(Circuit* circuit, double time, int index);
bool CKTextSimGetStatistic(Circuit* circuit, const char* name, double* value);

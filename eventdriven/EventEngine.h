// The operations of the event-driven engine on one circuit's data: port
// connection, job and sweep-point set-up, the queues with accept and
// roll-back, instance evaluation, the event iteration and the operating-point
// alternation. The co-simulator table hands these to the registry.
#pragma once

#include <string>
#include <vector>

#include "eventdriven/EventCircuit.h"
#include "kernel/ExtSimInterface.h"

enum EvtMode : int { EVT_DC = 0, EVT_TRAN = 2 };

// Connects one event port of `instance` to the node `nodeName` through the
// signal table with the port's logic family (`in_family` or `out_family`,
// else `family`, else "UNIV"); false with the reason in `error`.
bool evtConnectPort(EvtCircuitData& data, Circuit* circuit, MIFinstance* instance, const char* nodeName,
                    int connectionIndex, int portIndex, const char* typeName, bool connectFlag, std::string* error);
// Splits the event node `name` of a node that analogue devices join too:
// with drivers and readers the readers move to `readerSide`; the node is
// renamed `driverSide` when it has drivers, else `readerSide`. False when
// there is no such node.
bool evtSplitNode(EvtCircuitData& data, const char* name, const char* driverSide, const char* readerSide,
                  int* readers, int* drivers);
// Builds the hybrid list, the queue arrays and the iteration limits.
bool evtBeginJob(EvtCircuitData& data, Circuit* circuit);
// At a sweep's start point or before a transient: empties the queues,
// builds the histories anew and makes every instance's next call its
// initialisation call.
void evtBeginSweepPoint(EvtCircuitData& data, bool atStartPoint, int analysisType);

// Queues a call of the instance at `time` (one per instance and time).
void evtQueueInstance(EvtCircuitData& data, int instance, double postedTime, double time, void* callData);
// Schedules a change of an output; an inertial change cancels the
// inertial changes still pending before it, and any change cancels those
// at or after its time.
void evtScheduleOutput(EvtCircuitData& data, int output, const DigitalValue& value, bool inertial, double postedTime,
                       double time);
// Applies the output changes and instance calls due at exactly `time`.
void evtProcessDueEvents(EvtCircuitData& data, double time);
// The earliest pending event: 1e30 when nothing is pending, 1e100 without
// event instances.
double evtNextEventTime(const EvtCircuitData& data);
// Commits everything up to the accepted time point `time`.
void evtAcceptTimePoint(EvtCircuitData& data, Circuit* circuit, double time);
// Undoes everything after `time`: node values, instance states and the
// queues return to what they were at `time`.
void evtRollBack(EvtCircuitData& data, double time);

// Calls the instance's model function as an event call and takes over its
// outputs: scheduled in a transient, written to the nodes in DC.
void evtEvaluateInstance(EvtCircuitData& data, Circuit* circuit, int instance, void* callData, int mode);
void evtEvaluateHybrids(EvtCircuitData& data, Circuit* circuit, int mode);
// Propagates changed outputs through nodes to their readers until nothing
// changes; false (with messages unless `quiet`) when the passes run out.
bool evtIterate(EvtCircuitData& data, Circuit* circuit, int mode, bool quiet);

bool evtOpStart(EvtCircuitData& data, Circuit* circuit);
bool evtOpIterate(EvtCircuitData& data, Circuit* circuit, bool* done, double time);
// The names of the nodes whose drivers are still changing.
std::vector<std::string> evtUnsettledNodes(const EvtCircuitData& data);
bool evtAdvanceTo(EvtCircuitData& data, Circuit* circuit, double time);

// The nodes as outputs: (name, index, connect flag) for each, from the
// highest index down.
void evtListOutputs(const EvtCircuitData& data, StringHandler* handler);
// Writes the nodes' plot values through the handler, keyed by node index:
// with `full`, or the first time after a full write, every node once at the
// present event time; otherwise each changed node's values since the last
// accepted time point, at their own times.
void evtWriteEventData(EvtCircuitData& data, NewEvtDataHandler* handler, bool full);

// Event state of an instance: reserve `bytes` under `tag`, and the address
// of that state `timepoint` records back (0 the one being computed); null
// for an unknown tag.
void evtStateAlloc(EvtCircuitData& data, int instance, int tag, int bytes);
void* evtStatePointer(EvtCircuitData& data, int instance, int tag, int timepoint);

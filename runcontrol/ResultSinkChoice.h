// Which result sink a run descriptor writes through: the remote one that the
// program installs while a front end holds the results, else the local one.
#pragma once

#include "platform/support/YRef.h"
#include "runcontrol/NewSimData.h"

// Makes a remote sink, or null when no front end takes the results.
using RemoteSinkMaker = NewSimData* (*)();
// Whether a front end takes the results now.
using RemoteSinkAvailable = bool (*)();

class RemoteSinkMakerRegistration {
public:
  RemoteSinkMakerRegistration(RemoteSinkMaker maker, RemoteSinkAvailable available);
  ~RemoteSinkMakerRegistration();
  RemoteSinkMakerRegistration(const RemoteSinkMakerRegistration&) = delete;
  RemoteSinkMakerRegistration& operator=(const RemoteSinkMakerRegistration&) = delete;

private:
  RemoteSinkMaker previousMaker_;
  RemoteSinkAvailable previousAvailable_;
};

// True when a front end takes the results of a run that does not keep them here.
bool remoteSinkAvailable();

// The remote sink unless the run keeps its results here (`local`) or no
// front end takes them; the local sink otherwise.
YRef<NewSimData> createResultSink(bool local);

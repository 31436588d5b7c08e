// The choice of a run's result sink.
#include "runcontrol/ResultSinkChoice.h"

#include <atomic>

#include "runcontrol/LocalSimData.h"

namespace {
std::atomic<RemoteSinkMaker> remoteMaker{nullptr};
std::atomic<RemoteSinkAvailable> remoteAvailable{nullptr};
} // namespace

// Keeps the pair that was installed before, so that the destructor can put it back; nested
// registrations must therefore end in reverse order.
RemoteSinkMakerRegistration::RemoteSinkMakerRegistration(RemoteSinkMaker maker, RemoteSinkAvailable available)
    : previousMaker_(remoteMaker.exchange(maker)), previousAvailable_(remoteAvailable.exchange(available)) {}

RemoteSinkMakerRegistration::~RemoteSinkMakerRegistration() {
  remoteMaker.store(previousMaker_);
  remoteAvailable.store(previousAvailable_);
}

bool remoteSinkAvailable() {
  // Loaded once, so the null test and the call use the same pointer even when a registration ends
  // in between.
  const RemoteSinkAvailable available = remoteAvailable.load();
  return available && available();
}

YRef<NewSimData> createResultSink(bool local) {
  // A maker that returns null also falls through to the local sink.
  if (!local)
    if (RemoteSinkMaker maker = remoteMaker.load())
      if (NewSimData* remote = maker())
        return YRef<NewSimData>(remote);
  return YRef<NewSimData>(new LocalSimData);
}

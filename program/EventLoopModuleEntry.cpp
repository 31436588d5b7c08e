// The event-loop module's export: the table of an application without widgets.
#include "program/QtEventLoop.h"

namespace {

void start(int& argc, char** argv) {
  prepareQtApplication();
  adoptQtApplication(new QCoreApplication(argc, argv));
}

const QtApplication kModule{start,        endQtApplication, execQtApplication, quitQtApplication, processQtEvents,
                            watchReadableFromQt, postToQtLoop, nullptr};

} // namespace

extern "C" __attribute__((visibility("default"))) const QtApplication* simloop_Module() { return &kModule; }

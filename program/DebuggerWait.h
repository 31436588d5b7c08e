// Waiting at start-up until a debugger has attached to the process.
#pragma once

// Polls every 100 ms until a tracer is attached, then waits 100 ms more.
void waitForDebugger();

// Pinning the calling thread to one processor core and releasing it again.
#pragma once

// Nothing for a negative core or one the system does not have.
void sp_SetThreadCore(int core);
// Lets the calling thread run on every core.
void sp_SetThreadAll();

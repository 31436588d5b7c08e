// Creating a device model belongs to the device framework above the kernel.
// Kernel code that must make a model of its own (the internal sources of
// time derivatives in expressions) calls it through this hook, which the
// framework installs at start-up.
#pragma once

class Circuit;
struct DEVmodel;

// (circuit, device type, out model, model name): 0 with a new model, 3
// (E_EXISTS) with the existing model of that name, or an error.
using ModelCreator = int (*)(Circuit*, int, DEVmodel**, const char*);

void setModelCreator(ModelCreator creator);
// The installed creator's answer; E_UNSUPPORTED while none is installed.
int CKTcreateModelThroughHook(Circuit* circuit, int type, DEVmodel** out, const char* name);

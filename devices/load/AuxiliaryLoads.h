// The passes beside the Newton load: the AC load, the initial conditions of a
// "uic" transient, the history reset, and the reloads after sweep steps.
#pragma once

struct DEVinstance;
struct DEVmodel;
struct LoadMode;
struct SPICEdev;
class Circuit;

int CKTacLoad(Circuit* circuit);
int CKTsetInitialConditions(Circuit* circuit);
// An error, and ER_GENERAL, for an initial condition beyond the node limit
// (option nodeLimit): the first solution would exceed it, and the iteration
// would go on from zero in its place.
int CKTcheckInitialConditions(Circuit* circuit);
// Every device type is called; the first non-zero result is returned.
int CKTresetHistory(Circuit* circuit, bool pseudoTransient);
int CKTreloadInstance(Circuit* circuit, DEVinstance* instance, const LoadMode& loadMode);
int CKTreloadModel(Circuit* circuit, DEVmodel* model, const LoadMode& loadMode);
// The group load of one model alone; a floating-point fault gives 26.
int CKTloadIsolatedModel(Circuit* circuit, const SPICEdev* device, DEVmodel* model);

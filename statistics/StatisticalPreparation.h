// The changes a statistical run makes to the entered circuit before its
// parameters are first evaluated: instance tolerances ("tol", "match", "lot")
// become tolerance functions in the instance's value expression, and each
// instance of a model with expression parameters gets a model of its own, so
// that device-scope draws of model parameters differ per device while
// lot-scope draws stay common to the instances of one model and lot.
#pragma once

class Circuit;

// False when an instance's tolerances could not be applied (reported).
bool CKTapplyInstanceTolerances(Circuit* circuit);
// `changed`: a model was copied.
void CKTsplitStatisticalModels(Circuit* circuit, bool* changed);

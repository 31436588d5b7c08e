// Creating device models: the record, its side record and given flags, its
// name in the circuit's name space and its place in the type's model list;
// and finding model parameters by model and parameter name.
#pragma once

#include <vector>

#include "platform/support/YString.h"

class Circuit;
class DeviceDatabaseInterface;
struct DEVinstance;
struct DEVmodel;
struct DEVmodelExt;

// 0 with the new model; 3 (E_EXISTS) with the existing model of that name;
// 7 for a type that is no device; or an error of the lookup or of the
// device's own model creation. `familyName` and `secondText` may be empty.
int CKTcreateModel(Circuit* circuit, int type, DEVmodel** out, const char* name, const char* familyName,
                   const char* secondText, bool isProtected);
int devif_CreateModel(Circuit* circuit, int type, DEVmodel** out, const char* name);

DEVmodelExt* devif_NewModelExt(Circuit* circuit);
void devif_DeleteModelExt(DEVmodelExt* ext);

// Points the model's given flags into its record when the table places them
// there, else gives it an array of its own when the table has entries.
void CKTinitModelGivenFlags(Circuit* circuit, DeviceDatabaseInterface* database, int type, DEVmodel* model);

// Replaces the model's first instance; the circuit's instance lookup goes stale.
void DEVmodelSetInstances(DEVmodel* model, DEVinstance* first);

// 0 with the model and the parameter's id; 5 (E_NOMOD) for an unknown model,
// 14 (E_NOTFOUND) for a parameter the model lacks.
int CKTfindModelParam(Circuit* circuit, const char* modelName, const char* paramName, DEVmodel** model, int* id);
// The id that every named model gives the parameter: 0; 7 when the models
// disagree; 5 or 14 as above for the first model that fails.
int CKTfindCommonModelParam(Circuit* circuit, const std::vector<YString>& modelNames, const char* paramName,
                            int* id);

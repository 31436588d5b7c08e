// Host services over model records for device code outside the program: the
// 8-byte fields at a parameter's byte position, and setting by name.
#pragma once

class Circuit;
class DeviceDatabaseInterface;
class IFparamValue;
struct DEVmodel;

// Copies the field at the id's byte position into the value's payload (its
// kind unchanged); 7 when the id is no field position of the model record.
int devif_GetModelField(Circuit* circuit, int id, IFparamValue* out, DEVmodel* model);
// Stores the payload at the id's byte position and marks the parameter given;
// 7 when the id is no field position of the model record.
int devif_SetModelField(Circuit* circuit, int id, const IFparamValue* value, DEVmodel* model);
// Sets a settable model parameter by name after converting the value to the
// parameter's type; 7 for an unknown or unsettable name, 9 when a real vector
// is given something else.
int devif_SetModelParam(Circuit* circuit, DeviceDatabaseInterface* database, const char* name, DEVmodel* model,
                        const IFparamValue* value, int vectorIndex);

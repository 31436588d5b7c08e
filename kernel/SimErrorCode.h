// The simulator's numbered result codes: 0 is success, every other value names
// a failure with a message and a convergence-failure flag. The numbers are
// fixed: plug-ins use them through the host service table.
#pragma once

#include "platform/support/YString.h"

enum SimErrorCode : int {
  OK = 0,
  E_PAUSE = 1,
  E_PANIC = 2,
  E_EXISTS = 3,
  E_NODEV = 4,
  E_NOMOD = 5,
  E_NOTERM = 6,
  E_BADPARM = 7,
  E_BADPARM_CASE = 8,
  E_BADPARM_TYPE = 9,
  E_NOMEM = 10,
  E_UNSUPP = 11,
  E_UNSUPPORTED = 12,
  E_PARMVAL = 13,
  E_NOTFOUND = 14,
  E_FEWPARAM = 15,
  E_MANYPARAM = 16,
  E_BADSWITCHPARAM = 17,
  E_FILEOPENFAIL = 18,
  E_FILENOVALUES = 19,
  E_BADPWL = 20,
  E_BADEXPR = 21,
  E_BADEXPR_QUIET = 22,
  E_BADPARAMEXPR = 23,
  E_BADMATRIX = 24,
  E_SINGULAR = 25,
  E_ITERLIM = 26,
  E_ORDER = 27,
  E_METHOD = 28,
  E_TIMESTEP = 29,
  E_ASKCURRENT = 30,
  E_ASKPOWER = 31,
  E_NODUNDEF = 32,
  ER_SINGULAR = 33,
  ER_GENERAL = 34,
  E_MATHERR = 35,
  E_OUTOFRANGE = 36,
  E_TRANNOCONV = 37,
  E_DCNOCONV = 38,
  E_INTERN = 45,
  E_USERABORT = 46,
  E_PTAITERLIMIT = 47,
  E_PTANOCONV = 48,
  E_GMINITERLIMIT = 49,
  E_GMINNOCONV = 50,
  E_SOURCEITERLIMIT = 51,
  E_SOURCENOCONV = 52,
  E_FPERROR = 53,
  E_XMISSIONLINE = 54,
  E_INISOUT = 55,
  E_SHORT = 56,
  E_TOLEXPR = 57,
  E_INVALIDTOL = 58,
  E_REPEAT = 59,
  E_NODELIMIT = 60,
  E_BADSTARTTIME = 61,
  E_NEGTIME = 62,
  E_DUP_INST = 63,
  E_BADTRANSNAPSHOT = 64,
  E_WRONGLANG = 65,
  E_WRITEDATAERROR = 66,
  E_FINISH = 67,
  E_FINISH_ANAL = 68,
  E_OPTIONFORCED = 71,
  E_REORDERMATRIX = 72,
};

struct SimErrorTableRow {
  int code;
  const char* name;
  const char* message;
  bool isConvergenceFailure;
};

// Every code in ascending order (0 has no row).
const SimErrorTableRow* simErrorTable(int* count);

// The message of a code: empty for 0, "Unknown error code %d" for unknown codes.
YString errorCodeMessage(int code);
bool isConvergenceErrorCode(int code);
// The message of a result code; "Unknown" for a code without a message.
const char* CKTerrorMessage(int code);
// The code of an enumerator name, ignoring case; -1 when unknown.
int devif_ErrorCodeFromName(const char* name);

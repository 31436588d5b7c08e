// The result-code table: one row per code, the source of every lookup.
#include "kernel/SimErrorCode.h"

#include <iterator>

#include "platform/support/PrintfArg.h"

namespace {
// Maps result codes to names, messages and a convergence flag, all held in one constant table.
// Code lookups scan the rows, either through findRow or over the table that simErrorTable hands
// out, while the name lookup compares the stringized enumerators. Code 0 has no row, so each
// lookup meets success as a special case or as a miss. Nothing here changes at run time, and the
// returned rows and messages live as long as the program.
#define ROW(name, msg, conv) {name, #name, msg, conv}
// The position of a row is not its code: the numbers jump from 38 to 45 and from 68 to 71, so
// E_INTERN (45) sits at index 38. Keep new rows in ascending order, as callers of simErrorTable
// are promised. The last column feeds isConvergenceErrorCode; E_ITERLIM and E_SINGULAR are false
// there, although the limits of the individual operating point methods are true.
constexpr SimErrorTableRow kTable[] = {
    ROW(E_PAUSE, "Pause requested", false),
    ROW(E_PANIC, "Internal simulator error #14", false),
    ROW(E_EXISTS, "Internal simulator error #2", false),
    ROW(E_NODEV, "Internal simulator error #21", false),
    ROW(E_NOMOD, "Internal simulator error #12", false),
    ROW(E_NOTERM, "Internal simulator error #11", false),
    ROW(E_BADPARM, "Insufficient or incorrect parameters specified", false),
    ROW(E_BADPARM_CASE, "Parameter name has incorrect case", false),
    ROW(E_BADPARM_TYPE, "Parameter value is wrong type", false),
    ROW(E_NOMEM, "Out of Memory (simulator)", false),
    ROW(E_UNSUPP, "Internal simulator error #16", false),
    ROW(E_UNSUPPORTED, "Not supported by this version", false),
    ROW(E_PARMVAL, "Parameter value is illegal.", false),
    ROW(E_NOTFOUND, "Internal simulator error #22", false),
    ROW(E_FEWPARAM, "Too few parameters have been specified", false),
    ROW(E_MANYPARAM, "Too many parameters have been specified", false),
    ROW(E_BADSWITCHPARAM, "Switch resistance must be positive and non-zero", false),
    ROW(E_FILEOPENFAIL, "Could not open file", false),
    ROW(E_FILENOVALUES,
        "Could not read any values from the file\nThis could be due to a corrupt file\nor a memory allocation failure",
        false),
    ROW(E_BADPWL,
        "Bad PWL definition\nThe PWL or PWLFILE definition either has zero time steps or is non-monotonic", false),
    ROW(E_BADEXPR, "Error in arbitrary source expression", false),
    ROW(E_BADEXPR_QUIET, "Internal simulator error #24", false),
    ROW(E_BADPARAMEXPR, "Internal simulator error #23", false),
    ROW(E_BADMATRIX, "Error in matrix. Circuit cannot be simulated.", false),
    ROW(E_SINGULAR,
        "Matrix is singular.\nThis could be due to a floating node or a loop of\nvoltage sources and/or inductors. "
        "Check also that\nthere is a ground connection",
        false),
    ROW(E_ITERLIM, "Internal simulator error #8", false),
    ROW(E_ORDER, "Unsupported integration order", false),
    ROW(E_METHOD, "Unsupported integration method", false),
    ROW(E_TIMESTEP, "Timestep too small", true),
    ROW(E_ASKCURRENT, "Internal simulator error #6", false),
    ROW(E_ASKPOWER, "Internal simulator error #7", false),
    ROW(E_NODUNDEF, "Specified output node could not be found", false),
    ROW(ER_SINGULAR, "", false),
    ROW(ER_GENERAL, "", false),
    ROW(E_MATHERR, "A floating point error has occurred.", false),
    ROW(E_OUTOFRANGE,
        "A floating point 'out of range' error occurred during the run.\nThere may be inaccuracies in the result.",
        false),
    ROW(E_TRANNOCONV, "No convergence in transient analysis", true),
    ROW(E_DCNOCONV, "No convergence in DC analysis", true),
    ROW(E_INTERN, "Internal simulator error #1", false),
    ROW(E_USERABORT, "User aborted analysis", false),
    ROW(E_PTAITERLIMIT, "Cannot find DC operating point - Iteration limit exceeded in pseudo transient analysis", true),
    ROW(E_PTANOCONV, "Cannot find DC operating point - No convergence in pseudo transient analysis", true),
    ROW(E_GMINITERLIMIT, "Cannot find DC operating point - Iteration limit exceeded in GMIN stepping", true),
    ROW(E_GMINNOCONV, "Cannot find DC operating point - No convergence in GMIN stepping", true),
    ROW(E_SOURCEITERLIMIT, "Cannot find DC operating point - Iteration limit exceeded in SOURCE stepping", true),
    ROW(E_SOURCENOCONV, "Cannot find DC operating point - No convergence in SOURCE stepping", true),
    ROW(E_FPERROR, "Internal simulator error #20", false),
    ROW(E_XMISSIONLINE, "PZ analysis: Transmission lines not supported", false),
    ROW(E_INISOUT, "PZ analysis: Transfer function is unity", false),
    ROW(E_SHORT, "PZ analysis: Input or output shorted", false),
    ROW(E_TOLEXPR, "Cannot use expressions for tolerance parameters", false),
    ROW(E_INVALIDTOL, "Tolerances may only be applied to real parameters", false),
    ROW(E_REPEAT, "Repeat run", false),
    ROW(E_NODELIMIT, "Node voltage limit exceeded", false),
    ROW(E_BADSTARTTIME, "Start time must be less than stop time", false),
    ROW(E_NEGTIME, "Transient parameters may not be negative", false),
    ROW(E_DUP_INST, "An instance of that name already exists", false),
    ROW(E_BADTRANSNAPSHOT, "Illegal transient snapshot definition", false),
    ROW(E_WRONGLANG, "", false),
    ROW(E_WRITEDATAERROR, "An error occurred while writing simulation data", false),
    ROW(E_FINISH, "Simulation step completed", false),
    ROW(E_FINISH_ANAL, "Simulation completed", false),
    ROW(E_OPTIONFORCED, "Option setting already has a forced value", false),
    ROW(E_REORDERMATRIX, "Internal simulator error #25", false),
};
#undef ROW
// Taken from the array itself, so adding a row needs no second edit.
constexpr int kCount = static_cast<int>(std::size(kTable));

// A linear search by value, which the gaps in the numbering require; null means that the code has
// no row, as for 0 or 40. Each code occurs once, so the direction of the scan does not affect the
// result.
const SimErrorTableRow* findRow(int code) {
  for (int i = kCount - 1; i >= 0; --i)
    if (kTable[i].code == code)
      return &kTable[i];
  return nullptr;
}
} // namespace

// The count is optional: a null pointer just yields the table. The caller gets the static array
// itself and must not free it.
const SimErrorTableRow* simErrorTable(int* count) {
  if (count)
    *count = kCount;
  return kTable;
}

YString errorCodeMessage(int code) {
  // Success must be handled before the search, because 0 has no row and would otherwise be
  // reported as "Unknown error code 0".
  if (code == OK)
    return YString();
  if (const SimErrorTableRow* row = findRow(code))
    return YString(row->message);
  // Reached for gaps and foreign numbers alike: 40 gives "Unknown error code 40".
  return YString(PrintfBuf::printf("Unknown error code %d", {code}));
}

bool isConvergenceErrorCode(int code) {
  const SimErrorTableRow* row = findRow(code);
  // A code without a row, success included, counts as no convergence failure, and the null test
  // keeps the flag from being read through a null row.
  return row && row->isConvergenceFailure;
}

// Compares the name with the enumerator spelling that ROW stored, so "e_nomem" gives 10. The name
// "OK" gives -1, since success has no row; -1 itself is no row's code.
int devif_ErrorCodeFromName(const char* name) {
  if (!name)
    return -1;
  for (const SimErrorTableRow& row : kTable)
    if (sp_EqualNoCase(row.name, name))
      return row.code;
  return -1;
}

// Unlike errorCodeMessage, this returns a plain pointer to static text, which needs no release,
// and its fallback does not carry the number. For code 0 the search finds nothing and the answer
// is "Unknown".
const char* CKTerrorMessage(int code) {
  int count = 0;
  const SimErrorTableRow* table = simErrorTable(&count);
  for (int i = count - 1; i >= 0; --i)
    if (table[i].code == code && table[i].message)
      return table[i].message;
  return "Unknown";
}

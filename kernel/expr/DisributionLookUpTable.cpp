// The custom distribution table of the distribution functions: its points
// from the call's arguments, checked by the support library's table.
#include "kernel/expr/ArbLookUpTable.h"
#include "kernel/expr/ParserState.h"

// The base class gets the point count; the points themselves are filled in by build().
DisributionLookUpTable::DisributionLookUpTable(int pointCount) : LookupTableObject(pointCount) {}

bool DisributionLookUpTable::build(ParserState& parser, const INPparseNode* argumentList) {
  // The points must be filled before the load below, which reads and checks them.
  fillPoints(argumentList);
  const char* message = nullptr;
  switch (distribution_.load(points)) {
  case DistTableOk:
    return true;
  case DistTableDeviationsNotIncreasing:
    message = "Error in custom distribution table: deviation values must be increasing";
    break;
  case DistTableNegativeProbability:
    message = "Error in custom distribution table: probability values must be positive or zero";
    break;
  case DistTableAllProbabilitiesZero:
    message = "Error in custom distribution table: all probability values are zero";
    break;
  case DistTableValueNotFinite:
    message = "Error in custom distribution table: deviation and probability values must be finite numbers";
    break;
  // A code without a case of its own still counts as a failure, so message is set on every path
  // that reaches addError.
  default:
    message = "Unknown error in custom distribution table";
    break;
  }
  // Reached by the failing cases alone, since success returns inside the switch. Each failed build
  // adds one message.
  parser.addError("%s", message);
  return false;
}

// Lookup-table objects that expressions hold: the common storage of points,
// the interpolating table of inline tables and of table() and tablex(), and
// the custom distribution table of the distribution functions.
#pragma once

#include <cstdint>
#include <vector>

#include "kernel/expr/EvalContext.h"
#include "platform/support/DistributionTable.h"

class ParserState;

class LookupTableObject {
public:
  explicit LookupTableObject(int pointCount);
  virtual ~LookupTableObject() = default;
  LookupTableObject(const LookupTableObject&) = delete;
  LookupTableObject& operator=(const LookupTableObject&) = delete;

  // Unique among the tables of the process (counter shared by all threads).
  const std::uint32_t id;
  std::vector<ArbLookUpTableValues> points;
  bool xConstant = false;
  bool yConstant = false;
  // For each written pair, its position in `points` after sorting.
  std::vector<int> order;

protected:
  // Fills the points from the arguments of a call after its first argument
  // (the table input, or the tolerance): constants are stored, and the flags
  // tell whether every abscissa and every ordinate was a constant.
  void fillPoints(const INPparseNode* argumentList);
};

class ArbLookUpTable : public LookupTableObject {
public:
  explicit ArbLookUpTable(int pointCount);

  // Fills the points from a table call's arguments (its hidden last one
  // left out); constant abscissae are sorted once, here.
  void loadArguments(const INPparseNode* argumentList);
  // Points from collected argument values (slots 2p and 2p + 1 for pair p);
  // re-sorted unless the abscissae are constants.
  template <class T>
  void setPoints(const T* slots, int slotCount);
  // Position in `points` of the written pair `pair`.
  int sortedPosition(int pair) const;
  // Slope of segment i (the one that ends at point i); 0 outside the table,
  // 1e12 for a segment of zero width.
  double slope(int i);

  // Value (derivative index 0) or derivative of the table at x: 1 by x,
  // 2g and 2g + 1 by the lower point's x and y, 2g + 2 and 2g + 3 by the
  // upper point's; the end values hold outside the points unless
  // `extrapolate`. Updates the search state below.
  template <class T>
  T lookup(T x, EvalContext& context, std::int32_t derivative, bool extrapolate);

  // Search state shared by every node and function that uses the table.
  std::int32_t lastSegment = -1; // segment found by the previous lookup
  std::int32_t segment = 0;      // segment whose line gave the previous value
  bool clamped = false;          // the previous value was capped by the upper clamp
  double clampedSlope = 0;       // the slope that goes with a capped value

private:
  std::vector<double> slopes_;
  bool slopesValid_ = false;
};

// A custom distribution written in a call: (deviation, probability) points.
class DisributionLookUpTable : public LookupTableObject {
public:
  explicit DisributionLookUpTable(int pointCount);

  // Fills the points from the call's arguments (hidden last one left out)
  // and checks them; false after adding one message to the parser's list.
  bool build(ParserState& parser, const INPparseNode* argumentList);
  // The deviation whose cumulative probability is u (0 to 1).
  double lookUp(double u) const { return distribution_.lookUp(u); }

private:
  DisributionLookUpTableObject distribution_;
};

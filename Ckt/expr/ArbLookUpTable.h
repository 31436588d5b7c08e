// Lookup-table objects that expressions hold: the common storage of points and
// the interpolating table that inline tables ("table[x0,y0,...]") create.
#pragma once

#include <cstdint>
#include <vector>

struct ArbLookUpTableValues {
  std::int32_t index = 0; // position among the written pairs
  double x = 0;
  double y = 0;
};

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
};

class ArbLookUpTable : public LookupTableObject {
public:
  explicit ArbLookUpTable(int pointCount);

  // Search state of the table lookups.
  std::int32_t lastSegment = -1;
  std::int32_t searchCount = 0;
  bool searchValid = false;
  double lastInput = 0;
};

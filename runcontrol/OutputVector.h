// The records of each vector of an open result group: the write record
// (where the value comes from at each point, which writers carry it, where
// the sink keeps it), the tables of what only some kinds need, and the name
// and physical type from which the vector is made in the sink.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/results/NameList.h"

struct DEVinstance;

// Where a vector's value comes from at each point.
enum OutputKind : std::uint8_t {
  OutNone = 0,          // silent for the rest of the group
  OutRealSignal = 1,    // element `source` of the real solution values
  OutComplexSignal = 2, // element `source` of the complex solution values
  OutRealReference = 3, // the point's x value
  OutComplexReference = 4,
  OutRealSum = 5,       // the sum of the member vectors
  OutComplexSum = 6,
  OutZero = 7,
  OutEvent = 8,         // written by the event handler
  OutRealQuantity = 9,  // a device instance's quantity
  OutComplexQuantity = 10,
  OutWholeVector = 11,  // written only as a whole
};

enum OutputFlags : std::uint8_t {
  OutNegate = 1,   // the value is written negated
  OutExcluded = 2, // computed but not written
  OutFastCurrent = 4, // written by the devices through the fast-current handler
  OutComplexValues = 8, // its values are complex: two a point
  OutLargestBuffer = 16, // named on a .KEEP line: its buffer is the largest one
};

// A group keeps one per vector, millions in a large run: what only some
// kinds need sits in tables of their own that `source` indexes.
struct OutputVector {
  double value[2] = {0.0, 0.0}; // the last real value, or the last complex value
  int slot = -1;                // offset of its values in a written point; -1 not written
  // Of a signal: its index in the solution values; of a quantity: its
  // record in the group's quantity table; of a sum: its record in the sum
  // table; of a vector written as a whole: the definition index in the sink
  // of its own x values; -1 none.
  int source = -1;
  int primaryIndex = -1; // the vector's definition index in the sink; -1 not made
  std::uint8_t flags = 0;
  std::uint8_t kind = OutRealSignal;

  bool excluded() const { return flags & OutExcluded; }
  bool isComplex() const { return flags & OutComplexValues; }
};
static_assert(sizeof(OutputVector) <= 32);

// The device instance quantity a vector of a quantity kind is asked for.
struct OutputQuantity {
  DEVinstance* instance = nullptr;
  int parameterId = 0;
  int twin = -1; // of a negated twin: the vector whose values it negates
};

// Of a sum: its member vectors' indexes are `memberCount` entries of the
// group's member table from `firstMember`.
struct OutputSum {
  int firstMember = 0;
  int memberCount = 0;
};

// The records of a group's written vectors, filled by the vector selection:
// per vector its record, name and physical type, and the tables that records
// index.
struct OutputVectorTables {
  std::vector<OutputVector> vectors;
  NameList names;
  std::vector<std::int32_t> physTypes; // let go once the sink has made the vectors
  std::vector<OutputQuantity> quantities;
  std::vector<OutputSum> sums;
  std::vector<int> sumMembers; // the member vectors of the sums, each sum's together
  // The vectors of one device quantity follow each other: no other
  // quantity's vector stands between two of them.
  bool quantitiesGathered = false;
};

// The two records of each vector of an open result group: the write record
// (where the value comes from at each point, which writers carry it) and the
// description from which the vector is made in the sink.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/kelvar/YString.h"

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
};

// A group keeps one per vector, hundreds of thousands in a large run: the
// fields are ordered so that the record has no padding but its tail.
struct OutputVector {
  double value[2] = {0.0, 0.0}; // the last real value, or the last complex value
  DEVinstance* instance = nullptr;
  int slot = -1;                // offset of its values in a written point; -1 not written
  int twin = -1;                // of a negated twin: the vector whose values it negates
  int source = -1;              // signal index
  int parameterId = 0;
  // Of a sum: its member vectors' indexes are `memberCount` entries of the
  // group's member table from `firstMember`.
  int firstMember = 0;
  int memberCount = 0;
  std::uint8_t flags = 0;
  std::uint8_t kind = OutRealSignal;

  // Leaving a sum lets go of its members.
  void setKind(std::uint8_t newKind) {
    kind = newKind;
    if (kind != OutRealSum && kind != OutComplexSum)
      memberCount = 0;
  }
  bool excluded() const { return flags & OutExcluded; }
};
static_assert(sizeof(OutputVector) <= 56);

struct OutputVectorDesc {
  YString name;
  std::uint32_t valueType = 4; // 4 real, 8 complex
  std::uint32_t physType = 2;
  int primaryIndex = -1;       // the vector's definition index in the sink
  int secondIndex = -1;        // the definition of its own x values, when it has them
  bool ownBufferSize = false;  // named literally on a .KEEP line
};

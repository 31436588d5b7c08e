// Texts of the out-of-memory exception.
#include "platform/kelvar/MemoryException.h"

// The text is built from detail_, since the parameter is already moved from; detail_ must stay
// declared before text_.
MemoryException::MemoryException(std::string detail)
    : detail_(std::move(detail)), text_("*** Fatal error, out of memory ***\n" + detail_) {}

void sp_ThrowVectorAllocFailure(const char* typeName) {
  throw MemoryException(std::string("Detected in YVector<") + typeName + ">::allocPrim");
}

// Texts of the out-of-memory exception.
#include "platform/support/MemoryException.h"

// Builds the out-of-memory exception from container, element type and operation; detail_ must stay
// declared before text_, whose initializer reads it.
MemoryException::MemoryException(std::string detail)
    : detail_(std::move(detail)), text_("*** Fatal error, out of memory ***\n" + detail_) {}

void sp_ThrowAllocFailure(const char* container, const char* typeName, const char* operation) {
  throw MemoryException(std::string("Detected in ") + container + "<" + typeName + ">::" + operation);
}

void sp_ThrowVectorAllocFailure(const char* typeName) { sp_ThrowAllocFailure("YVector", typeName, "allocPrim"); }

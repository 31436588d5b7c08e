// One level of subcircuit expansion while a deck is entered: a walk over a
// line list in the context of one subcircuit instance.
#pragma once

#include <cstddef>
#include <memory>

#include "reader/entry/SubcktContext.h"
#include "reader/line/LineList.h"

class ExpansionFrame {
public:
  ExpansionFrame(LineList* lines, std::unique_ptr<SubcktContext> context)
      : lines_(lines), context_(std::move(context)) {}

  void rewind() { position_ = 0; }
  bool hasLine() const { return lines_ && position_ < lines_->size(); }
  NetlistLine* nextLine() { return (*lines_)[position_++]; }
  SubcktContext& context() { return *context_; }

private:
  LineList* lines_;
  std::size_t position_ = 0;
  std::unique_ptr<SubcktContext> context_;
};

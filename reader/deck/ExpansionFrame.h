// One level of subcircuit expansion while a deck is entered: a walk over a
// line list in the context of one subcircuit instance.
#pragma once

#include <list>
#include <memory>

#include "reader/entry/SubcktContext.h"

class NetlistLine;

class ExpansionFrame {
public:
  ExpansionFrame(std::list<NetlistLine*>* lines, std::unique_ptr<SubcktContext> context)
      : lines_(lines), position_(lines ? lines->begin() : std::list<NetlistLine*>::iterator()),
        context_(std::move(context)) {}

  void rewind() {
    if (lines_)
      position_ = lines_->begin();
  }
  bool hasLine() const { return lines_ && position_ != lines_->end(); }
  NetlistLine* nextLine() { return *position_++; }
  SubcktContext& context() { return *context_; }

private:
  std::list<NetlistLine*>* lines_;
  std::list<NetlistLine*>::iterator position_;
  std::unique_ptr<SubcktContext> context_;
};

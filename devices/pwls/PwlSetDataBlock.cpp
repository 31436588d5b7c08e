// An ordered set of PWLS blocks.
#include "devices/pwls/PwlSetDataBlock.h"

void PwlSetDataBlock::append(PwlDataBlock* child) {
  if (!child)
    return;
  if (child->hasState())
    statefulChildren_.push_back(children_.size());
  children_.push_back(child);
  index_ = 0;
}

bool PwlSetDataBlock::getNextPoint(PwlPoint& point, double refTime) {
  for (;;) {
    if (index_ >= children_.size()) {
      current_ = nullptr;
      return false;
    }
    current_ = children_[index_];
    if (current_->getNextPoint(point, refTime)) {
      // A literal point is finished after every call, so the set moves past it
      // whether or not it was delivered; a composite child stays current.
      if (current_->isFinished())
        ++index_;
      return true;
    }
    ++index_;
  }
}

void PwlSetDataBlock::rewind() {
  for (PwlDataBlock* child : children_)
    child->rewind();
  index_ = 0;
}

void PwlSetDataBlock::mark() {
  for (std::size_t k : statefulChildren_)
    children_[k]->mark();
  markedIndex_ = index_;
  markedCurrent_ = current_;
}

void PwlSetDataBlock::restore() {
  index_ = markedIndex_;
  current_ = markedCurrent_;
  for (std::size_t k : statefulChildren_)
    children_[k]->restore();
}

int PwlSetDataBlock::exactValue(double t, double* value) {
  return current_ ? current_->exactValue(t, value) : pwlExactEnded;
}

bool PwlSetDataBlock::isPulseType() const { return current_ && current_->isPulseType(); }

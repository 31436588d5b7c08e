// The subcircuit references of a definition scope in list order, indexed by
// name so that finding one does not walk the list.
#pragma once

#include <cstddef>
#include <list>
#include <string>
#include <unordered_map>

#include "reader/line/SubcktDefRef.h"
#include "platform/support/YString.h"

class SubcktRefList {
public:
  using iterator = std::list<SubcktDefRef>::iterator;
  using const_iterator = std::list<SubcktDefRef>::const_iterator;

  iterator begin() { return refs_.begin(); }
  iterator end() { return refs_.end(); }
  const_iterator begin() const { return refs_.begin(); }
  const_iterator end() const { return refs_.end(); }
  std::size_t size() const { return refs_.size(); }
  bool empty() const { return refs_.empty(); }
  SubcktDefRef& front() { return refs_.front(); }
  SubcktDefRef& back() { return refs_.back(); }

  void push_front(const SubcktDefRef& ref);
  void push_back(const SubcktDefRef& ref);
  // The first reference in list order that equals `ref` (the same definition,
  // or the same name without regard to case); end() when there is none. The
  // names of listed references must not change while the list is searched.
  iterator find(const SubcktDefRef& ref);

private:
  struct Position {
    long order; // falls with each front insertion, rises with each back one
    iterator at;
  };
  void index(long order, iterator at);

  std::list<SubcktDefRef> refs_;
  std::unordered_multimap<std::string, Position, NoCaseHash, NoCaseEqual> byName_;
  long frontOrder_ = 0;
  long backOrder_ = 0;
};

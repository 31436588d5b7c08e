// The subcircuit references of a scope with their index by name.
#include "reader/deck/SubcktRefList.h"

#include <iterator>

// Files each new list element's iterator by name; list iterators stay valid through later
// insertions.
void SubcktRefList::index(long order, iterator at) { byName_.emplace(at->getName().str(), Position{order, at}); }

void SubcktRefList::push_front(const SubcktDefRef& ref) {
  refs_.push_front(ref);
  // Front insertions get -1, -2 and so on, back ones 0, 1, so a smaller order stands earlier.
  index(--frontOrder_, refs_.begin());
}

void SubcktRefList::push_back(const SubcktDefRef& ref) {
  refs_.push_back(ref);
  index(backOrder_++, std::prev(refs_.end()));
}

SubcktRefList::iterator SubcktRefList::find(const SubcktDefRef& ref) {
  const auto [first, last] = byName_.equal_range(ref.getName().str());
  const Position* best = nullptr;
  // Equal names come in no set order, hence the search for the smallest.
  for (auto candidate = first; candidate != last; ++candidate)
    if (!best || candidate->second.order < best->order)
      best = &candidate->second;
  return best ? best->at : refs_.end();
}

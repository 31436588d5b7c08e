// Positions of named records by name, letter case ignored. The names stay in
// the records: the index holds positions with their names' hashes (open
// addressing, eight bytes a slot), and asks the records for a name only
// where the hashes agree. A large index is far bigger than the caches: a
// probe that passes other names reads no record, and growing hashes no name.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/support/YString.h"

class NameIndex {
public:
  // The position of the record named `name`, -1 none; `nameOf(position)`
  // gives a record's name.
  template <class NameOf>
  int find(std::string_view name, const NameOf& nameOf) const {
    return find(name, sp_HashValue(name), nameOf);
  }
  // As above with the name's hash (sp_HashValue) given: a caller that looks
  // a name up in several indexes hashes it once.
  template <class NameOf>
  int find(std::string_view name, unsigned hash, const NameOf& nameOf) const {
    if (slots_.empty())
      return -1;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
      const Slot slot = slots_[at];
      if (slot.position == 0)
        return -1;
      if (slot.hash == hash && sp_EqualNoCase(nameOf(slot.position - 1), name))
        return static_cast<int>(slot.position - 1);
    }
  }

  // Indexes the record at `position` under its name; of two records of one
  // name the first keeps it, or with `latest` the one added last. Returns
  // the position of the record of that name indexed before, -1 none.
  template <class NameOf>
  int add(std::size_t position, const NameOf& nameOf, bool latest = false) {
    return add(position, sp_HashValue(nameOf(position)), nameOf, latest);
  }
  // As above with the hash of the record's name given.
  template <class NameOf>
  int add(std::size_t position, unsigned hash, const NameOf& nameOf, bool latest = false) {
    if (2 * (count_ + 1) > slots_.size())
      grow();
    const int before = insert(position, hash, nameOf, latest);
    count_ += before < 0;
    return before;
  }
  // Indexes `position` under `name` when no record has that name, in one
  // probe: the record need not exist yet. Returns the position of the
  // record of that name, -1 when `position` was indexed.
  template <class NameOf>
  int addUnlessPresent(std::string_view name, std::size_t position, unsigned hash, const NameOf& nameOf) {
    if (2 * (count_ + 1) > slots_.size())
      grow();
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
      Slot& slot = slots_[at];
      if (slot.position == 0) {
        slot = Slot{static_cast<std::uint32_t>(position + 1), hash};
        ++count_;
        return -1;
      }
      if (slot.hash == hash && sp_EqualNoCase(nameOf(slot.position - 1), name))
        return static_cast<int>(slot.position - 1);
    }
  }

  // Starts loading the slot where a name of hash `hash` is looked for
  // first: a caller that goes through many names asks for those ahead.
  void prefetch(unsigned hash) const {
    if (!slots_.empty())
      __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]);
  }

  // Room for `count` names without growing; names indexed already are
  // indexed again once, in the table of that size.
  void reserve(std::size_t count) {
    if (slotsFor(count) > slots_.size())
      rehash(slotsFor(count));
  }
  // The same in the slot table of `spare`, emptied, when that table has the
  // size this index grows to: an index let go lends its memory, its pages
  // already in use, to the one filled next.
  void reserve(std::size_t count, NameIndex&& spare) {
    const std::size_t size = slotsFor(count);
    if (size <= slots_.size() || spare.slots_.size() != size) {
      spare = NameIndex(); // let go before this index grows
      reserve(count);
      return;
    }
    std::fill(spare.slots_.begin(), spare.slots_.end(), Slot{0, 0});
    std::vector<Slot> old = std::exchange(slots_, std::move(spare.slots_));
    spare.count_ = 0;
    for (const Slot slot : old)
      if (slot.position != 0)
        place(slot);
  }

private:
  struct Slot {
    std::uint32_t position; // position + 1; 0 empty
    std::uint32_t hash;
  };

  template <class NameOf>
  int insert(std::size_t position, unsigned hash, const NameOf& nameOf, bool latest) {
    const std::string_view name = nameOf(position);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
      Slot& slot = slots_[at];
      if (slot.position == 0) {
        slot = Slot{static_cast<std::uint32_t>(position + 1), hash};
        return -1;
      }
      if (slot.hash == hash && sp_EqualNoCase(nameOf(slot.position - 1), name)) {
        const int before = static_cast<int>(slot.position - 1);
        if (latest)
          slot.position = static_cast<std::uint32_t>(position + 1);
        return before;
      }
    }
  }

  // Places a slot of a name not yet indexed.
  void place(Slot slot) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = slot.hash & mask;
    while (slots_[at].position != 0)
      at = (at + 1) & mask;
    slots_[at] = slot;
  }

  static std::size_t slotsFor(std::size_t count) {
    std::size_t size = 16;
    while (size < 2 * count)
      size *= 2;
    return size;
  }

  void grow() { rehash(slots_.empty() ? 16 : 2 * slots_.size()); }

  void rehash(std::size_t size) {
    std::vector<Slot> old(size, Slot{0, 0});
    old.swap(slots_);
    for (const Slot slot : old)
      if (slot.position != 0)
        place(slot);
  }

  std::vector<Slot> slots_;
  std::size_t count_ = 0;
};

// The hashes (sp_HashValue) of a run of names taken in order, each made
// kAhead names early, when `prefetch` is asked to load its slot: in an
// index far bigger than the caches the slot is then there when the name is
// looked up.
template <class NameAt, class Prefetch>
class NameHashesAhead {
public:
  static constexpr std::size_t kAhead = 8;

  NameHashesAhead(std::size_t count, NameAt nameAt, Prefetch prefetch)
      : count_(count), nameAt_(nameAt), prefetch_(prefetch) {
    for (std::size_t k = 0; k < count && k < kAhead; ++k)
      load(k);
  }
  // The hash of name `k`, the names taken from 0 on.
  unsigned take(std::size_t k) {
    const unsigned hash = hashes_[k % kAhead];
    if (k + kAhead < count_)
      load(k + kAhead);
    return hash;
  }

private:
  void load(std::size_t k) {
    hashes_[k % kAhead] = sp_HashValue(nameAt_(k));
    prefetch_(hashes_[k % kAhead]);
  }

  std::size_t count_;
  NameAt nameAt_;
  Prefetch prefetch_;
  unsigned hashes_[kAhead] = {};
};

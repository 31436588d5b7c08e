// Positions of named records by name, letter case ignored. The names stay in
// the records: the index holds only positions (open addressing, four bytes
// a slot), and asks the records for a name when it compares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/kelvar/YString.h"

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
      const std::uint32_t slot = slots_[at];
      if (slot == 0)
        return -1;
      if (sp_EqualNoCase(nameOf(slot - 1), name))
        return static_cast<int>(slot - 1);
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
      grow(nameOf);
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
      grow(nameOf);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
      std::uint32_t& slot = slots_[at];
      if (slot == 0) {
        slot = static_cast<std::uint32_t>(position + 1);
        ++count_;
        return -1;
      }
      if (sp_EqualNoCase(nameOf(slot - 1), name))
        return static_cast<int>(slot - 1);
    }
  }

  // Room for `count` names without growing; an index that holds names
  // already grows as it needs.
  void reserve(std::size_t count) {
    if (count_ == 0 && slotsFor(count) > slots_.size())
      slots_.assign(slotsFor(count), 0);
  }
  // The same for an index that may hold names: they are indexed again once,
  // in the table of the final size.
  template <class NameOf>
  void reserve(std::size_t count, const NameOf& nameOf) {
    if (slotsFor(count) > slots_.size())
      rehash(slotsFor(count), nameOf);
  }

private:
  template <class NameOf>
  int insert(std::size_t position, unsigned hash, const NameOf& nameOf, bool latest) {
    const std::string_view name = nameOf(position);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
      std::uint32_t& slot = slots_[at];
      if (slot == 0) {
        slot = static_cast<std::uint32_t>(position + 1);
        return -1;
      }
      if (sp_EqualNoCase(nameOf(slot - 1), name)) {
        const int before = static_cast<int>(slot - 1);
        if (latest)
          slot = static_cast<std::uint32_t>(position + 1);
        return before;
      }
    }
  }

  static std::size_t slotsFor(std::size_t count) {
    std::size_t size = 16;
    while (size < 2 * count)
      size *= 2;
    return size;
  }

  template <class NameOf>
  void grow(const NameOf& nameOf) {
    rehash(slots_.empty() ? 16 : 2 * slots_.size(), nameOf);
  }

  template <class NameOf>
  void rehash(std::size_t size, const NameOf& nameOf) {
    std::vector<std::uint32_t> old(size, 0);
    old.swap(slots_);
    for (std::uint32_t slot : old)
      if (slot != 0)
        insert(slot - 1, sp_HashValue(nameOf(slot - 1)), nameOf, false);
  }

  std::vector<std::uint32_t> slots_; // position + 1; 0 empty
  std::size_t count_ = 0;
};

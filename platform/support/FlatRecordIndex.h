// An index of records by name in one array of 8-byte slots (open addressing,
// linear probing), for the name indexes of large circuits: a slot holds the
// record's address and part of its name's hash, and the record gives its own
// name (`KeyOf::name(record)`, zero-terminated text that stays unchanged
// while the record is indexed), so no slot repeats the name's address.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <type_traits>

#include "platform/support/FlatNameMap.h"

template <class Record, class Names, class KeyOf>
class FlatRecordIndex {
  static_assert(std::is_pointer_v<Record>, "records are indexed by address");

public:
  // Room for `count` records before the slot array grows again.
  void reserve(std::size_t count) {
    const std::size_t capacity = FlatTableRules::capacityFor(count);
    if (capacity > capacity_)
      rehash(capacity);
  }

  // The hash a name is indexed under, for a caller that looks a name up and
  // then indexes a record of that name.
  static std::uint32_t hashOf(std::string_view name) { return Names::hash(name); }

  // The record of the equal name; null when absent.
  Record find(std::string_view name) const { return find(name, Names::hash(name)); }
  // The same with the name's hash (hashOf) given.
  Record find(std::string_view name, std::uint32_t h) const {
    if (!capacity_)
      return nullptr;
    return recordOf(*lookup(name, h));
  }

  // Starts loading the slot a look-up of a name of that hash (hashOf) begins
  // at: in a large index that slot misses the cache.
  void prefetch(std::uint32_t h) const {
    if (capacity_)
      __builtin_prefetch(&slots_[FlatTableRules::home(h, capacity_)]);
  }

  // Indexes the record (non-null, named); a record of an equal name gives way to it.
  void put(Record record) { put(record, Names::hash(KeyOf::name(record))); }
  // The same with the hash of the record's name (hashOf) given.
  void put(Record record, std::uint32_t h) {
    assert(record && KeyOf::name(record));
    const std::string_view name(KeyOf::name(record));
    assert(Names::hash(name) == h);
    growForOneMore();
    std::uint64_t* slot = lookup(name, h);
    if (!recordOf(*slot))
      ++count_;
    *slot = Word::make(record, h);
  }

  // Empties the index, keeping its slot array.
  void clear() {
    for (std::size_t i = 0; i < capacity_; ++i)
      slots_[i] = 0;
    count_ = 0;
  }

  std::size_t size() const { return count_; }
  std::size_t capacity() const { return capacity_; }

private:
  using Word = FlatNameWord<16>;

  static Record recordOf(std::uint64_t word) { return static_cast<Record>(const_cast<void*>(Word::addressOf(word))); }

  // The slot holding the name's record, or the free slot where it belongs;
  // the index has slots.
  std::uint64_t* lookup(std::string_view name, std::uint32_t h) const {
    const std::uint64_t tag = Word::tagOf(h);
    return FlatTableRules::probe(slots_.get(), capacity_, h, [&](std::uint64_t slot) {
      const Record record = recordOf(slot);
      return !record || (Word::tagMatches(slot, tag) && foldedNameEquals<Names>(KeyOf::name(record), name));
    });
  }

  void growForOneMore() {
    const std::size_t capacity = FlatTableRules::capacityForOneMore(count_, capacity_);
    if (capacity != capacity_)
      rehash(capacity);
  }

  // The slots keep only part of each hash, so the names are hashed again.
  void rehash(std::size_t capacity) {
    assert(FlatTableRules::holds(count_, capacity));
    std::unique_ptr<std::uint64_t[]> old = std::move(slots_);
    const std::size_t oldCapacity = capacity_;
    slots_ = std::make_unique<std::uint64_t[]>(capacity);
    capacity_ = capacity;
    for (std::size_t j = 0; j < oldCapacity; ++j)
      if (const Record record = recordOf(old[j]))
        *FlatTableRules::probe(slots_.get(), capacity_, Names::hash(KeyOf::name(record)),
                               [](std::uint64_t slot) { return !slot; }) = old[j];
  }

  std::unique_ptr<std::uint64_t[]> slots_;
  std::size_t capacity_ = 0;
  std::size_t count_ = 0;
};

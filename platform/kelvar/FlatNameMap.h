// A map from names to small values in one array of slots (open addressing,
// linear probing), for the name tables of large circuits: no node per entry,
// one block to free, and case-blind hashing and comparison in place, without
// a lowered copy of the name. The map does not own the names: it is keyed by
// zero-terminated text that outlives it (interned names, records' names), and
// a slot holds only the text's address, its hash and the value.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>

#include "platform/kelvar/AsciiCase.h"

// FNV-1a over the bytes as the fold gives them.
template <class Fold>
std::uint32_t foldedNameHash(std::string_view s) {
  std::uint32_t h = 2166136261u;
  for (char c : s)
    h = (h ^ Fold::fold(c)) * 16777619u;
  return h;
}

// Names compared without regard to (ASCII) case.
struct NoCaseNames {
  static unsigned char fold(char c) { return asciiLower(c); }
  static std::uint32_t hash(std::string_view s) { return foldedNameHash<NoCaseNames>(s); }
};

// Names compared byte for byte.
struct ExactNames {
  static unsigned char fold(char c) { return static_cast<unsigned char>(c); }
  static std::uint32_t hash(std::string_view s) { return foldedNameHash<ExactNames>(s); }
};

// The value of a map used as a set; takes no room in a slot.
struct NoValue {};

template <class Value, class Names>
class FlatNameMap {
public:
  FlatNameMap() = default;
  FlatNameMap(FlatNameMap&&) noexcept = default;
  FlatNameMap& operator=(FlatNameMap&&) noexcept = default;

  // Room for `count` names before the slot array grows again.
  void reserve(std::size_t count) {
    const std::size_t capacity = count * kLoadDen / kLoadNum + 1;
    if (capacity > capacity_)
      rehash(capacity);
  }

  // The text of the equal name in the map; null when absent.
  const char* findKey(std::string_view name) const {
    const Slot* slot = lookup(name, Names::hash(name));
    return slot ? slot->text : nullptr;
  }
  // The name's value; null when absent. Valid until the next insertion.
  Value* find(std::string_view name) {
    Slot* slot = lookup(name, Names::hash(name));
    return slot && slot->text ? &slot->value : nullptr;
  }
  const Value* find(std::string_view name) const { return const_cast<FlatNameMap*>(this)->find(name); }

  // Adds the name (zero-terminated text that outlives the map) with the value
  // unless an equal name is there: the value in the map (valid until the next
  // insertion) and whether it was added.
  std::pair<Value*, bool> insert(const char* name, const Value& value) {
    assert(name);
    const std::string_view text(name);
    const std::uint32_t h = Names::hash(text);
    growForOneMore();
    Slot* slot = lookup(text, h);
    if (slot->text)
      return {&slot->value, false};
    slot->text = name;
    slot->hash = h;
    slot->value = value;
    ++count_;
    return {&slot->value, true};
  }

  // The text of the equal name in the map; when there is none, the name is
  // added with the text `store(name)` gives (zero-terminated, outliving the
  // map) and a default value. One probe either way.
  template <class Store>
  const char* findOrAddKey(std::string_view name, Store&& store) {
    const std::uint32_t h = Names::hash(name);
    growForOneMore();
    Slot* slot = lookup(name, h);
    if (!slot->text) {
      slot->text = store(name);
      slot->hash = h;
      slot->value = Value{};
      ++count_;
    }
    return slot->text;
  }

  // Empties the map, keeping its slot array.
  void clear() {
    for (std::size_t i = 0; i < capacity_; ++i)
      slots_[i] = Slot{};
    count_ = 0;
  }

  std::size_t size() const { return count_; }
  std::size_t capacity() const { return capacity_; }

private:
  struct Slot {
    const char* text = nullptr; // null marks a free slot
    std::uint32_t hash = 0;
    [[no_unique_address]] Value value{};
  };
  static constexpr std::size_t kMinCapacity = 16;
  // At most three quarters full, so probe runs stay short.
  static constexpr std::size_t kLoadNum = 3;
  static constexpr std::size_t kLoadDen = 4;

  // The stored zero-terminated text equals the name under the fold.
  static bool equal(const char* stored, std::string_view name) {
    for (char c : name) {
      if (!*stored || Names::fold(*stored) != Names::fold(c))
        return false;
      ++stored;
    }
    return !*stored;
  }

  std::size_t home(std::uint32_t h) const {
    // Mixes the hash's bits, then maps it onto the slots by a multiply, so a
    // capacity need not be a power of two.
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    return static_cast<std::size_t>((std::uint64_t{h} * capacity_) >> 32);
  }

  // The slot holding the name, or the free slot where it belongs; null for a
  // map without slots.
  Slot* lookup(std::string_view name, std::uint32_t h) const {
    if (!capacity_)
      return nullptr;
    for (std::size_t i = home(h);;) {
      Slot& slot = slots_[i];
      if (!slot.text || (slot.hash == h && equal(slot.text, name)))
        return &slot;
      if (++i == capacity_)
        i = 0;
    }
  }

  void growForOneMore() {
    if ((count_ + 1) * kLoadDen > capacity_ * kLoadNum)
      rehash(capacity_ < kMinCapacity ? kMinCapacity : capacity_ * 2);
  }

  void rehash(std::size_t capacity) {
    assert(capacity * kLoadNum >= count_ * kLoadDen && capacity < (std::size_t{1} << 32));
    std::unique_ptr<Slot[]> old = std::move(slots_);
    const std::size_t oldCapacity = capacity_;
    slots_ = std::make_unique<Slot[]>(capacity);
    capacity_ = capacity;
    for (std::size_t j = 0; j < oldCapacity; ++j)
      if (old[j].text) {
        std::size_t i = home(old[j].hash);
        while (slots_[i].text)
          if (++i == capacity_)
            i = 0;
        slots_[i] = old[j];
      }
  }

  std::unique_ptr<Slot[]> slots_;
  std::size_t capacity_ = 0;
  std::size_t count_ = 0;
};

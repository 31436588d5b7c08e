// A map from names to small values in one array of slots (open addressing,
// linear probing), for the name tables of large circuits: no node per entry,
// one block to free, and case-blind hashing and comparison in place, without
// a lowered copy of the name. The map does not own the names: it is keyed by
// zero-terminated text that outlives it (interned names, records' names), and
// a slot holds only the text's address with part of its hash in the word's
// unused top bits, and the value: 8 bytes for a set or a one-byte value
// (which then takes the word's top byte).
#pragma once

#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string_view>
#include <type_traits>
#include <utility>

#include "platform/support/AsciiCase.h"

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

// The stored zero-terminated text equals the name under the fold.
template <class Names>
bool foldedNameEquals(const char* stored, std::string_view name) {
  for (char c : name) {
    if (!*stored || Names::fold(*stored) != Names::fold(c))
      return false;
    ++stored;
  }
  return !*stored;
}

// The open-addressing rules of the flat name tables: linear probing from a
// hash's home slot, and at most three quarters full, so probe runs stay short.
struct FlatTableRules {
  static constexpr std::size_t kMinCapacity = 16;
  static constexpr std::size_t kLoadNum = 3;
  static constexpr std::size_t kLoadDen = 4;

  // The home slot of a hash among `capacity` slots: the hash's bits mixed, then
  // mapped onto the slots by a multiply, so a capacity need not be a power of two.
  static std::size_t home(std::uint32_t h, std::size_t capacity) {
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    return static_cast<std::size_t>((std::uint64_t{h} * capacity) >> 32);
  }

  // The first slot from the hash's home on at which `stop` holds; some slot must hold it.
  template <class Slot, class Stop>
  static Slot* probe(Slot* slots, std::size_t capacity, std::uint32_t h, Stop stop) {
    for (std::size_t i = home(h, capacity);;) {
      if (stop(slots[i]))
        return &slots[i];
      if (++i == capacity)
        i = 0;
    }
  }

  // The capacity that holds `count` entries.
  static std::size_t capacityFor(std::size_t count) { return count * kLoadDen / kLoadNum + 1; }
  // The capacity a table of `count` entries needs for one more: `capacity` while it has room.
  static std::size_t capacityForOneMore(std::size_t count, std::size_t capacity) {
    if ((count + 1) * kLoadDen <= capacity * kLoadNum)
      return capacity;
    return capacity < kMinCapacity ? kMinCapacity : capacity * 2;
  }
  // Whether `capacity` slots may hold `count` entries.
  static bool holds(std::size_t count, std::size_t capacity) {
    return capacity * kLoadNum >= count * kLoadDen && capacity < (std::size_t{1} << 32);
  }
};

// A slot word of the flat name tables: an address in the low 48 bits (user-
// space addresses fit them on the 64-bit systems the program runs on; 0 marks
// a free slot) and, in `tagBits` bits above it, the top of the name's hash, so
// that a lookup reads a name only when those bits agree.
template <unsigned tagBits>
struct FlatNameWord {
  static_assert(sizeof(void*) == sizeof(std::uint64_t), "a slot word holds an address");
  static constexpr unsigned kAddressBits = 48;
  static constexpr std::uint64_t kAddressMask = (std::uint64_t{1} << kAddressBits) - 1;
  static constexpr std::uint64_t kTagMask = ((std::uint64_t{1} << tagBits) - 1) << kAddressBits;

  static std::uint64_t tagOf(std::uint32_t h) { return std::uint64_t{h >> (32 - tagBits)} << kAddressBits; }
  static const void* addressOf(std::uint64_t word) {
    return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(word & kAddressMask));
  }
  static bool tagMatches(std::uint64_t word, std::uint64_t tag) { return (word & kTagMask) == tag; }
  // The word of an address and a hash; throws when the address does not fit.
  static std::uint64_t make(const void* address, std::uint32_t h) {
    const auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(address));
    if (bits > kAddressMask)
      throw std::bad_alloc();
    return bits | tagOf(h);
  }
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
    const std::size_t capacity = FlatTableRules::capacityFor(count);
    if (capacity > capacity_)
      rehash(capacity);
  }

  // The text of the equal name in the map; null when absent.
  const char* findKey(std::string_view name) const { return findKey(name, Names::hash(name)); }
  // The same with the name's hash (Names::hash) known.
  const char* findKey(std::string_view name, std::uint32_t h) const {
    const Slot* slot = lookup(name, h);
    return slot ? textOf(*slot) : nullptr;
  }
  // Starts loading the slot a look-up of the name begins at: in a large map
  // that slot misses the cache, and the caller has other work meanwhile.
  void prefetch(std::string_view name) const { prefetch(Names::hash(name)); }
  // The same with the name's hash (Names::hash) known.
  void prefetch(std::uint32_t h) const {
    if (capacity_)
      __builtin_prefetch(&slots_[FlatTableRules::home(h, capacity_)]);
  }
  // The name's value; null when absent. Valid until the next insertion.
  Value* find(std::string_view name) {
    Slot* slot = lookup(name, Names::hash(name));
    return slot && textOf(*slot) ? valueOf(*slot) : nullptr;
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
    if (textOf(*slot))
      return {valueOf(*slot), false};
    fill(*slot, name, h);
    *valueOf(*slot) = value;
    ++count_;
    return {valueOf(*slot), true};
  }

  // The text of the equal name in the map; when there is none, the name is
  // added with the text `store(name)` gives (zero-terminated, outliving the
  // map) and a default value. One probe either way.
  template <class Store>
  const char* findOrAddKey(std::string_view name, Store&& store) {
    return findOrAddKey(name, Names::hash(name), store);
  }
  // The same with the name's hash (Names::hash) known.
  template <class Store>
  const char* findOrAddKey(std::string_view name, std::uint32_t h, Store&& store) {
    return findOrAdd(name, h, store).text;
  }

  // An entry found or added: its text, its value (valid until the next
  // insertion), whether it was added, and whether the look-up passed another
  // entry whose hash agrees in the slot's tag bits (when not, no other entry
  // has the name's hash).
  struct Entry {
    const char* text;
    Value* value;
    bool added;
    bool passedSameTag;
  };
  // The same as findOrAddKey, with the entry's value and what the look-up met.
  template <class Store>
  Entry findOrAdd(std::string_view name, std::uint32_t h, Store&& store) {
    growForOneMore();
    const std::uint64_t tag = Word::tagOf(h);
    bool passedSameTag = false;
    Slot* slot = FlatTableRules::probe(slots_.get(), capacity_, h, [&](const Slot& candidate) {
      const char* text = textOf(candidate);
      if (!text || !Word::tagMatches(candidate.word, tag))
        return !text;
      if (foldedNameEquals<Names>(text, name))
        return true;
      passedSameTag = true;
      return false;
    });
    const bool added = !textOf(*slot);
    if (added) {
      fill(*slot, store(name), h);
      *valueOf(*slot) = Value{};
      ++count_;
    }
    return {textOf(*slot), valueOf(*slot), added, passedSameTag};
  }

  // The value of the first entry from the hash's home on that
  // `accept(text, value)` takes; null when none. Only entries whose hash
  // agrees with `h` in the slot's tag bits are offered, up to the first free
  // slot: entries are never removed one by one, so every entry of that hash
  // lies in that run. Lets a caller find an entry by a looser equality that
  // keeps the hash (a case-blind match of case-blind hashes). Valid until the
  // next insertion.
  template <class Accept>
  Value* findIf(std::uint32_t h, Accept&& accept) {
    if (!capacity_)
      return nullptr;
    const std::uint64_t tag = Word::tagOf(h);
    Slot* slot = FlatTableRules::probe(slots_.get(), capacity_, h, [&](Slot& candidate) {
      const char* text = textOf(candidate);
      return !text || (Word::tagMatches(candidate.word, tag) && accept(text, *valueOf(candidate)));
    });
    return textOf(*slot) ? valueOf(*slot) : nullptr;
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
  // A one-byte value sits in the word's top byte, above a shorter hash tag.
  static constexpr bool kPackedValue = std::is_same_v<Value, std::uint8_t>;
  using Word = FlatNameWord<kPackedValue ? 8 : 16>;

  struct PlainSlot {
    std::uint64_t word = 0;
    [[no_unique_address]] Value value{};
  };
  struct PackedSlot {
    std::uint64_t word = 0;
  };
  using Slot = std::conditional_t<kPackedValue, PackedSlot, PlainSlot>;

  static const char* textOf(const Slot& slot) { return static_cast<const char*>(Word::addressOf(slot.word)); }
  static Value* valueOf(Slot& slot) {
    if constexpr (kPackedValue)
      return reinterpret_cast<std::uint8_t*>(&slot.word) + (std::endian::native == std::endian::little ? 7 : 0);
    else
      return &slot.value;
  }
  // Puts the text's address and hash bits in a free slot, whose value byte is clear.
  static void fill(Slot& slot, const char* text, std::uint32_t h) { slot.word = Word::make(text, h); }
  static_assert(sizeof(Slot) == sizeof(std::uint64_t) || !(kPackedValue || std::is_empty_v<Value>),
                "a set's or a one-byte value's slot is one word");

  // The slot holding the name, or the free slot where it belongs; null for a
  // map without slots.
  Slot* lookup(std::string_view name, std::uint32_t h) const {
    if (!capacity_)
      return nullptr;
    const std::uint64_t tag = Word::tagOf(h);
    return FlatTableRules::probe(slots_.get(), capacity_, h, [&](const Slot& slot) {
      const char* text = textOf(slot);
      return !text || (Word::tagMatches(slot.word, tag) && foldedNameEquals<Names>(text, name));
    });
  }

  void growForOneMore() {
    const std::size_t capacity = FlatTableRules::capacityForOneMore(count_, capacity_);
    if (capacity != capacity_)
      rehash(capacity);
  }

  void rehash(std::size_t capacity) {
    assert(FlatTableRules::holds(count_, capacity));
    std::unique_ptr<Slot[]> old = std::move(slots_);
    const std::size_t oldCapacity = capacity_;
    slots_ = std::make_unique<Slot[]>(capacity);
    capacity_ = capacity;
    // The slots keep only part of each hash, so the names are hashed again.
    for (std::size_t j = 0; j < oldCapacity; ++j)
      if (const char* text = textOf(old[j]))
        *FlatTableRules::probe(slots_.get(), capacity_, Names::hash(text),
                               [](const Slot& slot) { return !textOf(slot); }) = old[j];
  }

  std::unique_ptr<Slot[]> slots_;
  std::size_t capacity_ = 0;
  std::size_t count_ = 0;
};

// The process-wide registry of simulator option definitions: registration
// before main, lookup by name ignoring case, and listings.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <shared_mutex>
#include <span>
#include <vector>

#include "kernel/OptionDefinition.h"
#include "platform/support/YList.h"
#include "platform/support/YString.h"

class OptionRegistry {
public:
  static constexpr unsigned kBucketCount = 211;

  static OptionRegistry& instance();

  // Adds the definitions, which stay where they are for the life of the
  // process, to the definition list in their order.
  void add(std::span<const OptionDefinition> definitions);
  // (Re)fills the name table: the classic definitions, then the registered ones
  // from the newest to the oldest.
  void build();
  // Copies the descriptor part of the definition with that name (ignoring
  // case); false, leaving `out` unchanged, for an unknown or hidden name.
  // Builds the name table first when it is empty or misses registrations.
  bool find(const YString& name, IFparamInfo& out);
  // Adds one text per listed definition at the head of `out`: mode 1 names,
  // mode 0 defaults, any other mode kind words.
  void listOptions(int mode, YList<YString>& out, bool includeUndocumented);

  // Visits the name table in its walking order (buckets 0 to 210, each from
  // its head), building it first when empty. The registry is locked for
  // reading meanwhile, so `visit` must not call back into the registry.
  void forEachInNameTable(const std::function<void(const OptionDefinition&)>& visit);
  // Visits the definition list from the newest registration.
  void forEachRegistered(const std::function<void(const OptionDefinition&)>& visit) const;
  std::size_t registeredCount() const;
  std::size_t nameTableCount() const;

private:
  OptionRegistry() = default;
  void buildLocked();
  void ensureBuilt();

  mutable std::shared_mutex mutex_;
  std::vector<const OptionDefinition*> definitions_; // oldest first
  // The name table: bucket b from its head is table_[bucketStart_[b]] up to
  // table_[bucketStart_[b + 1]]. Two blocks in all, where a list per bucket
  // would allocate per definition at every start.
  std::vector<const OptionDefinition*> table_;
  std::array<std::uint16_t, kBucketCount + 1> bucketStart_{};
  std::size_t builtFromCount_ = 0; // registrations the name table was built from
};

// The four options whose values the circuit answers itself (identifiers 1 to
// 4), with the flag bytes they receive in the name table.
std::span<const OptionDefinition> classicOptionDefinitions();

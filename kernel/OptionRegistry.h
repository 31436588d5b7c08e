// The process-wide registry of simulator option definitions: registration
// before main, lookup by name ignoring case, and listings.
#pragma once

#include <array>
#include <forward_list>
#include <functional>
#include <shared_mutex>
#include <span>

#include "kernel/OptionDefinition.h"
#include "platform/kelvar/YList.h"
#include "platform/kelvar/YString.h"

class OptionRegistry {
public:
  static constexpr unsigned kBucketCount = 211;

  static OptionRegistry& instance();

  // Copies the definition to the head of the definition list.
  void add(const OptionDefinition& definition);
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
  std::forward_list<OptionDefinition> definitions_;
  std::size_t definitionCount_ = 0;
  std::array<std::forward_list<OptionDefinition>, kBucketCount> buckets_;
  std::size_t tableCount_ = 0;
  std::size_t builtFromCount_ = 0; // registrations the name table was built from
};

// The four options whose values the circuit answers itself (identifiers 1 to
// 4), with the flag bytes they receive in the name table.
std::span<const OptionDefinition> classicOptionDefinitions();

// Static registration of one option. With `limitsFrom`, the limits of the
// first registered option of that name (ignoring case) are copied first.
class OptionRegistration {
public:
  explicit OptionRegistration(const OptionDefinition& definition, const char* limitsFrom = nullptr);
};

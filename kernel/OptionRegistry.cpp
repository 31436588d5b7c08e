// The option registry: definition list, the fixed 211-bucket name table, lookup
// and listings. Registration runs before main; a reader/writer lock keeps a
// rebuild of the name table from meeting readers on other run threads.
#include "kernel/OptionRegistry.h"

#include <cassert>
#include <mutex>
#include <string>

#include "platform/support/PrintfArg.h"

namespace {

unsigned bucketOf(std::string_view name) {
  return sp_HashValue(name) % OptionRegistry::kBucketCount;
}

// A real default as listed: six significant digits.
YString realDefaultText(double value) {
  return YString(PrintfBuf::printf("%.6g", {PrintfArg(value)}));
}

YString defaultText(const OptionDefinition& definition) {
  if (definition.isReal())
    return realDefaultText(definition.defaultValue.real);
  if (definition.isInteger())
    return YString(std::to_string(definition.defaultValue.integer));
  if (definition.isFlag())
    return YString(definition.defaultValue.integer ? "true" : "false");
  if (definition.isString()) {
    const char* text = optionDefaultText(definition);
    return YString(text ? text : "");
  }
  return YString("Unknown type");
}

const char* kindWord(const OptionDefinition& definition) {
  if (definition.isReal())
    return "real";
  if (definition.isInteger())
    return "integer";
  if (definition.isFlag())
    return "boolean";
  if (definition.isString())
    return "string";
  return "unknown";
}

} // namespace

OptionRegistry& OptionRegistry::instance() {
  static OptionRegistry registry;
  return registry;
}

void OptionRegistry::add(std::span<const OptionDefinition> definitions) {
  std::unique_lock lock(mutex_);
  definitions_.reserve(definitions_.size() + definitions.size());
  for (const OptionDefinition& definition : definitions)
    definitions_.push_back(&definition);
}

void OptionRegistry::build() {
  std::unique_lock lock(mutex_);
  buildLocked();
}

// Each bucket's walk starts from its latest insertion, the classic
// definitions going in first and the registered ones from the newest: so a
// bucket holds its registered definitions oldest first, then its classic ones
// from the last.
void OptionRegistry::buildLocked() {
  const std::span<const OptionDefinition> classic = classicOptionDefinitions();
  // Each name is hashed once: the buckets of the registered definitions, then
  // of the classic ones.
  static_assert(kBucketCount <= 256);
  std::vector<std::uint8_t> buckets;
  buckets.reserve(definitions_.size() + classic.size());
  auto bucketIn = [&buckets](const OptionDefinition& definition) {
    assert(definition.keyword != nullptr);
    buckets.push_back(static_cast<std::uint8_t>(bucketOf(definition.keyword)));
  };
  for (const OptionDefinition* definition : definitions_)
    bucketIn(*definition);
  for (const OptionDefinition& definition : classic)
    bucketIn(definition);
  std::array<std::size_t, kBucketCount + 1> start{};
  for (const std::uint8_t bucket : buckets)
    ++start[bucket + 1];
  for (unsigned b = 0; b < kBucketCount; ++b)
    start[b + 1] += start[b];
  table_.assign(start[kBucketCount], nullptr);
  std::array<std::size_t, kBucketCount + 1> next = start;
  for (std::size_t i = 0; i < definitions_.size(); ++i)
    table_[next[buckets[i]]++] = definitions_[i];
  for (std::size_t i = classic.size(); i-- > 0;)
    table_[next[buckets[definitions_.size() + i]]++] = &classic[i];
  for (unsigned b = 0; b <= kBucketCount; ++b)
    bucketStart_[b] = static_cast<std::uint16_t>(start[b]);
  builtFromCount_ = definitions_.size();
}

// Builds the table when it is empty, and also when registrations arrived after
// it was built (a lookup from another file's start-up code can come first).
void OptionRegistry::ensureBuilt() {
  {
    std::shared_lock lock(mutex_);
    if (!table_.empty() && builtFromCount_ == definitions_.size())
      return;
  }
  std::unique_lock lock(mutex_);
  if (table_.empty() || builtFromCount_ != definitions_.size())
    buildLocked();
}

bool OptionRegistry::find(const YString& name, IFparamInfo& out) {
  ensureBuilt();
  std::shared_lock lock(mutex_);
  const unsigned bucket = bucketOf(name.view());
  for (std::size_t i = bucketStart_[bucket]; i < bucketStart_[bucket + 1]; ++i) {
    const OptionDefinition& definition = *table_[i];
    if (!sp_EqualNoCase(definition.keyword, name.view()))
      continue;
    if (definition.hidden)
      return false;
    out = static_cast<const IFparamInfo&>(definition);
    return true;
  }
  return false;
}

void OptionRegistry::listOptions(int mode, YList<YString>& out, bool includeUndocumented) {
  forEachInNameTable([&](const OptionDefinition& definition) {
    if (definition.hidden || (!definition.listed && !includeUndocumented))
      return;
    if (mode == 1)
      out.addHead(YString(definition.keyword));
    else if (mode == 0)
      out.addHead(defaultText(definition));
    else
      out.addHead(YString(kindWord(definition)));
  });
}

void OptionRegistry::forEachInNameTable(const std::function<void(const OptionDefinition&)>& visit) {
  ensureBuilt();
  std::shared_lock lock(mutex_);
  for (const OptionDefinition* definition : table_)
    visit(*definition);
}

void OptionRegistry::forEachRegistered(const std::function<void(const OptionDefinition&)>& visit) const {
  std::shared_lock lock(mutex_);
  for (auto definition = definitions_.rbegin(); definition != definitions_.rend(); ++definition)
    visit(**definition);
}

std::size_t OptionRegistry::registeredCount() const {
  std::shared_lock lock(mutex_);
  return definitions_.size();
}

std::size_t OptionRegistry::nameTableCount() const {
  std::shared_lock lock(mutex_);
  return table_.size();
}

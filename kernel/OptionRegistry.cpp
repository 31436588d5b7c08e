// The option registry: definition list, the fixed 211-bucket name table, lookup
// and listings. Registration runs before main; a reader/writer lock keeps a
// rebuild of the name table from meeting readers on other run threads.
#include "kernel/OptionRegistry.h"

#include <cassert>
#include <mutex>
#include <string>

#include "platform/kelvar/PrintfArg.h"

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

void OptionRegistry::add(const OptionDefinition& definition) {
  std::unique_lock lock(mutex_);
  definitions_.push_front(definition);
  ++definitionCount_;
}

void OptionRegistry::build() {
  std::unique_lock lock(mutex_);
  buildLocked();
}

void OptionRegistry::buildLocked() {
  for (auto& bucket : buckets_)
    bucket.clear();
  tableCount_ = 0;
  auto insert = [this](const OptionDefinition& definition) {
    assert(definition.keyword != nullptr);
    buckets_[bucketOf(definition.keyword)].push_front(definition);
    ++tableCount_;
  };
  for (const OptionDefinition& classic : classicOptionDefinitions())
    insert(classic);
  for (const OptionDefinition& definition : definitions_)
    insert(definition);
  builtFromCount_ = definitionCount_;
  assert(tableCount_ == definitionCount_ + classicOptionDefinitions().size());
}

// Builds the table when it is empty, and also when registrations arrived after
// it was built (a lookup from another file's start-up code can come first).
void OptionRegistry::ensureBuilt() {
  {
    std::shared_lock lock(mutex_);
    if (tableCount_ != 0 && builtFromCount_ == definitionCount_)
      return;
  }
  std::unique_lock lock(mutex_);
  if (tableCount_ == 0 || builtFromCount_ != definitionCount_)
    buildLocked();
}

bool OptionRegistry::find(const YString& name, IFparamInfo& out) {
  ensureBuilt();
  std::shared_lock lock(mutex_);
  for (const OptionDefinition& definition : buckets_[bucketOf(name.view())]) {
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
  for (const auto& bucket : buckets_)
    for (const OptionDefinition& definition : bucket)
      visit(definition);
}

void OptionRegistry::forEachRegistered(const std::function<void(const OptionDefinition&)>& visit) const {
  std::shared_lock lock(mutex_);
  for (const OptionDefinition& definition : definitions_)
    visit(definition);
}

std::size_t OptionRegistry::registeredCount() const {
  std::shared_lock lock(mutex_);
  return definitionCount_;
}

std::size_t OptionRegistry::nameTableCount() const {
  std::shared_lock lock(mutex_);
  return tableCount_;
}

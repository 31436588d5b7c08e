// The process-wide registry of device-line converters.
#include <mutex>

#include "reader/deck/DeviceLineConverter.h"
#include "platform/support/YHashTable.h"

namespace {

struct ConverterKey {
  YString functionName;
  std::int32_t lineKind;
  std::int32_t tokenIndex;
};

struct ConverterKeyHash {
  std::size_t operator()(const ConverterKey& key) const {
    // Keys that compare equal must hash equal, so this relies on hashValue ignoring case as
    // equalsNoCase does. The casts make the sum unsigned, where wrapping is well defined.
    return key.functionName.hashValue() + static_cast<std::size_t>(key.lineKind) +
           static_cast<std::size_t>(key.tokenIndex);
  }
};

struct ConverterKeyEqual {
  bool operator()(const ConverterKey& a, const ConverterKey& b) const {
    return a.lineKind == b.lineKind && a.tokenIndex == b.tokenIndex && a.functionName.equalsNoCase(b.functionName.view());
  }
};

struct Registry {
  std::mutex mutex;
  YHashTable<ConverterKey, YRef<DeviceLineConverter>, ConverterKeyHash, ConverterKeyEqual> converters{37};
};

// Built on the first call, which the language makes thread-safe, so converters can be registered
// during static initialisation of other sources.
Registry& registry() {
  static Registry instance;
  return instance;
}

ConverterKey keyOf(const DeviceLineConverter& converter) {
  return ConverterKey{converter.functionName, converter.lineKind, converter.tokenIndex};
}

} // namespace

// A null converter is ignored, as its key could not be read.
void addDeviceLineConverter(const YRef<DeviceLineConverter>& converter) {
  if (!converter)
    return;
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.converters.add(keyOf(*converter), converter);
}

YRef<DeviceLineConverter> findDeviceLineConverter(const DeviceLineConverter& probe) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  const YRef<DeviceLineConverter>* found = r.converters.find(keyOf(probe));
  // The returned reference is copied before the lock is released; the pointer into the table must
  // not be used after that.
  return found ? *found : YRef<DeviceLineConverter>();
}

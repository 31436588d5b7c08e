// The option exchange's block and the settings it makes.
#include "platform/support/RequestOptions.h"

namespace {

// Reads a request of three lists, applies the settings in it to the option store and writes the
// resulting state back in the same layout. readBlock parses everything into locals through the
// read helpers, then passes each setting to makeSetting, which returns an empty string or the
// reason for refusal. writeBlock and getBlockBytes walk the same lists, so a change to the layout
// must be made in the readers, the writer and the size together.
constexpr std::size_t kSettingBytes = 8;
// The entry sizes count 4 bytes for each string and 4 for an int32: two strings make 8, three
// strings and the type make 16, one string makes 4.
constexpr std::size_t kOptionBytes = 16;
constexpr std::size_t kRefusalBytes = 4;

bool readSettings(BlockReader& r, std::vector<std::pair<YString, YString>>& settings) {
  int32_t count = 0;
  if (!r.readCount(count, kSettingBytes))
    return false;
  for (int32_t i = 0; i < count; ++i) {
    std::pair<YString, YString> setting;
    if (!r.readString(setting.first) || !r.readString(setting.second))
      return false;
    settings.push_back(std::move(setting));
  }
  return true;
}

bool readOptions(BlockReader& r, std::vector<UserOptionEntry>& options) {
  int32_t count = 0;
  if (!r.readCount(count, kOptionBytes))
    return false;
  for (int32_t i = 0; i < count; ++i) {
    UserOptionEntry entry;
    int32_t type = 0;
    // The type is checked before the cast, so an entry never holds a value outside the
    // enumeration: -1 or anything above String fails the whole block.
    if (!r.readString(entry.name) || !r.readInt32(type) || !r.readString(entry.defaultValue) ||
        !r.readString(entry.value) || type < 0 || type > static_cast<int32_t>(UserOptionType::String))
      return false;
    entry.type = static_cast<UserOptionType>(type);
    options.push_back(std::move(entry));
  }
  return true;
}

bool readRefusals(BlockReader& r, std::vector<YString>& refused) {
  int32_t count = 0;
  if (!r.readCount(count, kRefusalBytes))
    return false;
  for (int32_t i = 0; i < count; ++i) {
    YString message;
    if (!r.readString(message))
      return false;
    refused.push_back(std::move(message));
  }
  return true;
}

// Makes one setting; the refusal, or empty when it was made.
YString makeSetting(const YString& name, const YString& value) {
  if (!sp_FindUserOption(name.c_str(), nullptr))
    return YString("Unknown option '" + name.str() + "'");
  // An empty value goes to the store without the value check, which is for real values only.
  if (value.isEmpty()) {
    sp_SetUserOption(name.c_str(), "");
    return YString();
  }
  if (const YString wrong = sp_CheckUserOptionSetting(name.c_str(), value.c_str()); !wrong.isEmpty())
    return YString("Bad value '" + value.str() + "' for option '" + name.str() + "': " + wrong.str());
  sp_SetUserOption(name.c_str(), value.c_str());
  return YString();
}

} // namespace

bool RequestOptions::readBlock(BlockReader& r, DataMessageTranceiver*) {
  std::vector<std::pair<YString, YString>> given;
  std::vector<UserOptionEntry> listed;
  std::vector<YString> refusals;
  // All three lists are parsed before anything changes, so a block that breaks off in the middle
  // leaves the store and this object untouched. The peer's options and refusals are read only to
  // get through the block and are then dropped.
  if (!readSettings(r, given) || !readOptions(r, listed) || !readRefusals(r, refusals))
    return false;
  refused.clear();
  // Settings are made in the order given, so of two accepted values for one name the later stands.
  // A refused one does not stop those after it.
  for (const auto& [name, value] : given)
    if (YString refusal = makeSetting(name, value); !refusal.isEmpty())
      refused.push_back(std::move(refusal));
  settings.clear();
  // Listed after the settings are made, so the answer shows their effect.
  options = sp_ListUserOptions();
  return true;
}

void RequestOptions::writeBlock(BlockWriter& w) const {
  w.writeInt32(static_cast<int32_t>(settings.size()));
  for (const auto& [name, value] : settings) {
    w.writeString(name);
    w.writeString(value);
  }
  w.writeInt32(static_cast<int32_t>(options.size()));
  for (const UserOptionEntry& entry : options) {
    w.writeString(entry.name);
    w.writeInt32(static_cast<int32_t>(entry.type));
    w.writeString(entry.defaultValue);
    w.writeString(entry.value);
  }
  w.writeInt32(static_cast<int32_t>(refused.size()));
  for (const YString& message : refused)
    w.writeString(message);
}

int RequestOptions::getBlockBytes() const {
  // The three int32 counts take 12 bytes, which is the whole size when all lists are empty.
  std::size_t bytes = 12;
  for (const auto& [name, value] : settings)
    bytes += BlockWriter::stringBytes(name) + BlockWriter::stringBytes(value);
  // The 4 is the int32 type written between the name and the default value.
  for (const UserOptionEntry& entry : options)
    bytes += 4 + BlockWriter::stringBytes(entry.name) + BlockWriter::stringBytes(entry.defaultValue) +
             BlockWriter::stringBytes(entry.value);
  for (const YString& message : refused)
    bytes += BlockWriter::stringBytes(message);
  return static_cast<int>(bytes);
}

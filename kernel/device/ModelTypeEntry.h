// The chain of model type names that a device loader hands to the installer
// with its descriptor: one entry per name the device answers to in netlists.
// Loaders build the chain on their stack; each entry owns copies of its texts.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

struct ModelTypeEntry {
  // `level` 0 stands for a model line without LEVEL; `letter` is stored as its
  // low byte. Null texts stay null; a text that cannot be copied becomes null.
  ModelTypeEntry(ModelTypeEntry* nextEntry, const char* type, int entryLevel, int entryLetter, const char* defaultText,
                 const char* entryVersion, int notDefault, int defaultForLetter)
      : next(nextEntry), typeName(copyText(type)), paramDefault(copyText(defaultText)), level(entryLevel),
        letter(static_cast<char>(entryLetter)), version(copyText(entryVersion)),
        notDefaultVersion(static_cast<std::uint8_t>(notDefault)),
        letterDefault(static_cast<std::uint8_t>(defaultForLetter)) {}
  // Releases the entry's own texts, not the rest of the chain.
  ~ModelTypeEntry() {
    std::free(typeName);
    std::free(paramDefault);
    std::free(version);
  }
  ModelTypeEntry(const ModelTypeEntry&) = delete;
  ModelTypeEntry& operator=(const ModelTypeEntry&) = delete;

  ModelTypeEntry* next; // not owned
  char* typeName;       // as written on a model line, e.g. "NPN"
  char* paramDefault;   // "name=value" default of the model type, or null
  std::int32_t level;
  char letter; // netlist device letter, e.g. 'R'
  char* version;
  std::uint8_t notDefaultVersion; // chosen only when a model line names its version
  std::uint8_t letterDefault;     // the device of its letter's lines that name no model

private:
  static char* copyText(const char* text) {
    if (!text)
      return nullptr;
    const std::size_t size = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(size));
    if (copy)
      std::memcpy(copy, text, size);
    return copy;
  }
};

// Deletes a chain whose every entry was made with new.
inline void deleteModelTypeChain(ModelTypeEntry* head) {
  while (head) {
    ModelTypeEntry* next = head->next;
    delete head;
    head = next;
  }
}

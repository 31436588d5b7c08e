// The chain of model type names that a device loader hands to the installer
// with its descriptor: one entry per name the device answers to in netlists.
#pragma once

#include <cstdint>

struct ModelTypeEntry {
  ModelTypeEntry(const char* type, std::int32_t entryLetter, std::int32_t entryLevel = 0,
                 const char* entryVersion = nullptr, const char* defaultText = nullptr, std::uint8_t flag1 = 0,
                 std::uint8_t flag2 = 0)
      : typeName(type), defaultParam(defaultText), level(entryLevel), letter(entryLetter), version(entryVersion),
        firstFlag(flag1), secondFlag(flag2) {}
  // Frees the rest of the chain.
  ~ModelTypeEntry() { delete next; }
  ModelTypeEntry(const ModelTypeEntry&) = delete;
  ModelTypeEntry& operator=(const ModelTypeEntry&) = delete;

  // A copy of the chain from this entry on; the texts are shared, not copied.
  ModelTypeEntry* copyChain() const {
    ModelTypeEntry* head = nullptr;
    ModelTypeEntry** tail = &head;
    for (const ModelTypeEntry* e = this; e; e = e->next) {
      *tail = new ModelTypeEntry(e->typeName, e->letter, e->level, e->version, e->defaultParam, e->firstFlag,
                                 e->secondFlag);
      tail = &(*tail)->next;
    }
    return head;
  }

  ModelTypeEntry* next = nullptr;
  const char* typeName;
  const char* defaultParam; // "name=value" default of the model type, or null
  std::int32_t level;       // 0 when no LEVEL selects the device
  std::int32_t letter;      // netlist device letter, e.g. 'R'
  const char* version;      // or null
  std::uint8_t firstFlag;
  std::uint8_t secondFlag;
};

// One open definition scope of a deck while it is read: the top level, or the
// body of a subcircuit from its .subckt line to its .ends.
#pragma once

#include <cstdint>
#include <list>

#include "reader/entry/ModelDefRef.h"
#include "reader/deck/SubcktRefList.h"
#include "reader/line/LineList.h"
#include "reader/line/SubcktDefRef.h"
#include "platform/support/YHashTable.h"

class CircuitEntry;
class DeviceDatabaseInterface;
class NetlistLine;

// Model definitions keyed by name and line kind; each value is the key, so a
// lookup gives the stored definition.
using ModelTable = YHashTable<ModelDefRef, ModelDefRef, ModelDefHash, ModelDefEqual>;

class DeckScope {
public:
  // A scope whose own lines go to `lines`; null for a subcircuit scope,
  // whose lines go to its definition.
  explicit DeckScope(LineList* lines);
  DeckScope(const DeckScope&) = delete;
  DeckScope& operator=(const DeckScope&) = delete;

  // The definition's line list once it is marked defined; otherwise `lines`.
  LineList* getLines();
  // The first dialect noted stays; a different later one makes the scope mixed.
  void noteDialect(std::int32_t code);
  // Every line of the scope takes the scope's dialect, unless it is mixed.
  void applyDialect();
  // Entry order: options and temperature, then .func, then .param, then the
  // rest in file order.
  void sortLines();
  // Applies inheritance to the models whose base model this scope defines.
  // Nested models whose base is not defined yet stay for a later call, as
  // the library pass may still import the base.
  void resolveModels(CircuitEntry& entry, DeviceDatabaseInterface* devices, std::list<YString>& messages);
  // Models with a base are remembered by the top scope.
  void exportModels(DeckScope& top);

  LineList* lines;
  std::list<NetlistLine*> pendingPreprocess;
  bool dialectSeen = false;
  std::int32_t dialect = 0;
  ModelTable models{101};
  ModelTable nestedModels{101};
  SubcktRefList subcktRefs;
  SubcktDefRef definition;
};

// The stored definition equal to `model`, null when there is none.
ModelDefRef findModel(const ModelTable& table, const ModelDefRef& model);
// The stored definition equal to `model`; `model` itself when it is new, after
// inserting it.
ModelDefRef findOrInsertModel(ModelTable& table, const ModelDefRef& model);

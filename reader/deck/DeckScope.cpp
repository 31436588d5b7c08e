// Definition scopes of a deck: their line lists, dialects, entry order and
// model inheritance.
#include "reader/deck/DeckScope.h"

#include <algorithm>
#include <vector>

#include "reader/entry/CircuitEntry.h"
#include "reader/line/NetlistLine.h"

DeckScope::DeckScope(LineList* ownLines) : lines(ownLines) {}

LineList* DeckScope::getLines() {
  if (definition.isDefined())
    return definition.getLines();
  return lines;
}

void DeckScope::noteDialect(std::int32_t code) {
  if (!dialectSeen) {
    dialectSeen = true;
    dialect = code;
  } else if (code != dialect) {
    dialect = dialectMixed;
  }
}

void DeckScope::applyDialect() {
  LineList* own = getLines();
  if (!dialectSeen || dialect == dialectMixed || !own)
    return;
  for (NetlistLine* line : *own)
    line->fixDialect(dialect);
}

void DeckScope::sortLines() {
  LineList* own = getLines();
  if (!own)
    return;
  // Lines are mostly read in their entry order already; checking that costs
  // one pass and no room, where the sort would copy every key many times.
  const auto before = [](const NetlistLine* a, const NetlistLine* b) {
    return compareEntryKeys(a->entryPhase, a->serial, b->entryPhase, b->serial) < 0;
  };
  if (std::is_sorted(own->begin(), own->end(), before))
    return;
  // The sort compares copies of the lines' order keys: the lines of a large
  // deck lie scattered in memory, and each takes part in many comparisons.
  std::vector<EntryOrderKey> keys;
  keys.reserve(own->size());
  for (NetlistLine* line : *own)
    keys.push_back(EntryOrderKey(line));
  std::stable_sort(keys.begin(), keys.end());
  for (std::size_t i = 0; i < keys.size(); ++i)
    (*own)[i] = keys[i].line;
}

void DeckScope::resolveModels(CircuitEntry& entry, DeviceDatabaseInterface* devices, std::list<YString>& messages) {
  auto resolve = [&](const ModelDefRef& model, const ModelDefRef&) {
    const YString base = model.getBaseName();
    if (base.isEmpty() || model.get()->isResolved)
      return;
    const ModelDefRef baseModel = findModel(models, ModelDefRef::create(base, YString(), 0, true, YString()));
    if (baseModel.isDefined())
      entry.applyInheritance(model, devices, baseModel, messages);
  };
  models.forEach(resolve);
  nestedModels.forEach(resolve);
}

void DeckScope::exportModels(DeckScope& top) {
  models.forEach([&](const ModelDefRef& model, const ModelDefRef&) {
    if (!model.getBaseName().isEmpty() && !model.get()->isResolved)
      findOrInsertModel(top.nestedModels, model);
  });
}

ModelDefRef findModel(const ModelTable& table, const ModelDefRef& model) {
  const ModelDefRef* stored = table.find(model);
  return stored ? *stored : ModelDefRef();
}

ModelDefRef findOrInsertModel(ModelTable& table, const ModelDefRef& model) {
  if (const ModelDefRef* stored = table.find(model))
    return *stored;
  table.add(model, model);
  return model;
}

// Definition scopes of a deck: their line lists, dialects, entry order and
// model inheritance.
#include "reader/deck/DeckScope.h"

#include <algorithm>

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
  if (LineList* own = getLines())
    std::stable_sort(own->begin(), own->end(),
                     [](const NetlistLine* a, const NetlistLine* b) { return compareEntryOrder(*a, *b) < 0; });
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

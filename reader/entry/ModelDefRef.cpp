// Model definition handles.
#include "reader/entry/ModelDefRef.h"

// Copies of a handle share one definition, so a change made through one of them shows in the
// others. Calls on a null handle are harmless: queries give false or 0, and setters do nothing.
ModelDefRef ModelDefRef::create(const YString& name, const YString& baseName, std::int32_t lineKind, bool anyKind,
                                const YString& qualifier) {
  ModelDefRef ref;
  ref.def_ = std::make_shared<ModelDef>();
  ref.def_->name = name;
  ref.def_->baseName = baseName;
  ref.def_->lineKind = lineKind;
  ref.def_->anyKind = anyKind;
  ref.def_->qualifier = qualifier;
  ref.def_->isResolved = baseName.isEmpty();
  return ref;
}

bool ModelDefRef::operator==(const ModelDefRef& other) const {
  if (def_ == other.def_)
    return true;
  if (!def_ || !other.def_)
    return false;
  if (!def_->name.equalsNoCase(other.def_->name.view()))
    return false;
  // With anyKind the equality is not transitive: definitions of kinds 1 and 2 both equal an
  // anyKind one of the same name, but not each other.
  return def_->anyKind || other.def_->anyKind || def_->lineKind == other.def_->lineKind;
}

// Only the name is hashed, because anyKind lets definitions of different line kinds be equal.
unsigned ModelDefRef::hashValue() const { return def_ ? def_->name.hashValue() : 0; }

bool ModelDefRef::hasVariant(const YString& bin) const {
  if (!def_)
    return false;
  for (const ModelVariant& variant : def_->variants)
    if (variant.bin.equalsNoCase(bin.view()))
      return true;
  return false;
}

void ModelDefRef::setBaseName(const YString& baseName) {
  if (!def_)
    return;
  def_->baseName = baseName;
  def_->isResolved = baseName.isEmpty();
}

void ModelDefRef::setAnyKind(bool anyKind) {
  if (def_)
    def_->anyKind = anyKind;
}

void ModelDefRef::setLocal(bool local) {
  if (def_)
    def_->isLocal = local;
}

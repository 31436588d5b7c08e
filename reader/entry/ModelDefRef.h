// Model definitions as the reader keeps them until instances use them: one
// counted definition per model name and line kind, with one variant per
// dialect (bin) of its .model lines, and the handle that shares it.
#pragma once

#include <cstdint>
#include <list>
#include <memory>

#include "platform/support/YString.h"

// One .model text of a definition.
struct ModelVariant {
  ModelVariant(const YString& modelText, const YString& binName) : text(modelText), bin(binName) {}

  YString text; // type name followed by the rest of the .model line
  YString bin;  // the part of the .model name after its first '.'; empty for the plain model
  YString version;
  YString typeName;
  YString loadFile;
  std::int32_t level = 0;
  bool levelGiven = false;
  std::int32_t status = 0; // filled by circuit entry when it reads the text
};

struct ModelDef {
  std::list<ModelVariant> variants; // newest first
  YString name;
  YString baseName; // base of an ako: or $inherit definition
  YString qualifier; // source file of the line that referred to the model; empty for .model lines
  YString sourceFile;
  std::int32_t lineKind = 0;
  std::int32_t deviceIndex = -1;
  std::int32_t level = -1; // first level a variant gave; -1 unknown
  bool isLocal = false;    // defined inside a subcircuit
  bool isProtected = false;
  bool anyKind = false; // equal to definitions of every line kind
  bool isResolved = true;
};

class ModelDefRef {
public:
  ModelDefRef() = default;
  static ModelDefRef create(const YString& name, const YString& baseName, std::int32_t lineKind, bool anyKind,
                            const YString& qualifier);

  // Same definition; or both set, names equal without regard to case, and
  // either has anyKind or both have the same line kind.
  bool operator==(const ModelDefRef& other) const;
  // Hash of the name, consistent with the equality; 0 for a null handle.
  unsigned hashValue() const;

  bool isNull() const { return !def_; }
  ModelDef* get() const { return def_.get(); }
  void release() { def_.reset(); }

  // The handle is set and the definition has at least one variant.
  bool isDefined() const { return def_ && !def_->variants.empty(); }
  bool hasVariant(const YString& bin) const;

  YString getName() const { return def_ ? def_->name : YString(); }
  YString getQualifier() const { return def_ ? def_->qualifier : YString(); }
  YString getBaseName() const { return def_ ? def_->baseName : YString(); }
  std::int32_t getLineKind() const { return def_ ? def_->lineKind : 0; }
  std::int32_t getLevel() const { return def_ ? def_->level : -1; }
  bool isAnyKind() const { return def_ && def_->anyKind; }
  bool isLocal() const { return def_ && def_->isLocal; }

  // Sets the base name; the definition is resolved exactly when it is empty.
  void setBaseName(const YString& baseName);
  void setAnyKind(bool anyKind);
  void setLocal(bool local);

private:
  std::shared_ptr<ModelDef> def_;
};

struct ModelDefHash {
  std::size_t operator()(const ModelDefRef& ref) const { return ref.hashValue(); }
};
struct ModelDefEqual {
  bool operator()(const ModelDefRef& a, const ModelDefRef& b) const { return a == b; }
};

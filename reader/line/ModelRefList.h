// The model references of a netlist line. Most lines name no model, so the
// references sit behind a pointer that stays null until the first one is
// added: a line without any costs one word.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "reader/entry/ModelDefRef.h"

class ModelRefList {
public:
  ModelRefList() = default;
  ModelRefList(const ModelRefList& other) : refs_(copyOf(other)) {}
  ModelRefList& operator=(const ModelRefList& other) {
    if (this != &other)
      refs_ = copyOf(other);
    return *this;
  }
  ModelRefList(ModelRefList&&) noexcept = default;
  ModelRefList& operator=(ModelRefList&&) noexcept = default;

  bool empty() const { return !refs_ || refs_->empty(); }
  std::size_t size() const { return refs_ ? refs_->size() : 0; }
  const ModelDefRef& front() const { return refs_->front(); }
  void push_back(const ModelDefRef& ref) {
    if (!refs_)
      refs_ = std::make_unique<std::vector<ModelDefRef>>();
    refs_->push_back(ref);
  }
  // The first reference equal to `ref` takes `ref`; later ones stay.
  void rebind(const ModelDefRef& ref);

  const ModelDefRef* begin() const { return refs_ ? refs_->data() : nullptr; }
  const ModelDefRef* end() const { return refs_ ? refs_->data() + refs_->size() : nullptr; }

private:
  static std::unique_ptr<std::vector<ModelDefRef>> copyOf(const ModelRefList& other) {
    return other.refs_ ? std::make_unique<std::vector<ModelDefRef>>(*other.refs_) : nullptr;
  }

  std::unique_ptr<std::vector<ModelDefRef>> refs_;
};

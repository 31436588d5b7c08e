// The model references of a netlist line. Most lines name no model, so the
// references sit behind a pointer that stays null until the first one is
// added: a line without any costs one word.
#pragma once

#include <cstddef>
#include <vector>

#include "reader/entry/ModelDefRef.h"
#include "reader/line/LazyBox.h"

class ModelRefList {
public:
  bool empty() const { return size() == 0; }
  std::size_t size() const { return refs_.get() ? refs_.get()->size() : 0; }
  const ModelDefRef& front() const { return refs_.get()->front(); }
  void push_back(const ModelDefRef& ref) { refs_.make().push_back(ref); }
  // The first reference equal to `ref` takes `ref`; later ones stay.
  void rebind(const ModelDefRef& ref);

  const ModelDefRef* begin() const { return refs_.get() ? refs_.get()->data() : nullptr; }
  const ModelDefRef* end() const { return begin() + size(); }

private:
  LazyBox<std::vector<ModelDefRef>> refs_;
};

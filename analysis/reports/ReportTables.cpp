// Parameter sets and table blocks of the device reports.
#include "analysis/reports/ReportTables.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "kernel/Circuit.h"
#include "kernel/InstanceAsk.h"
#include "kernel/InstanceLookup.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/DEVinstance.h"
#include "kernel/device/DEVmodel.h"
#include "devices/DeviceDatabase.h"
#include "kernel/device/IFparamValue.h"
#include "kernel/device/ParamDispatch.h"
#include "kernel/device/ParameterExpression.h"
#include "platform/support/AsciiCase.h"
#include "platform/support/EngFormat.h"
#include "platform/support/YString.h"

namespace {

constexpr int kLabelWidth = 13;
constexpr int kKeywordWidth = 12;

bool askAndSet(const IFparamInfo& p) { return p.isReal() && p.isSettable() && p.isAskable(); }
bool askOnly(const IFparamInfo& p) { return p.isReal() && p.isAskable() && !p.isSettable(); }

struct Table {
  const IFparamInfo* params = nullptr;
  int count = 0;
  const IFparamInfo* find(int id) const {
    for (int k = 0; k < count; ++k)
      if (params[k].id == id)
        return &params[k];
    return nullptr;
  }
};

Table instanceTable(Circuit* circuit, int type) {
  const SPICEdev* device = circuit->deviceDatabase->device(type);
  return device ? Table{device->instanceParms, device->numInstanceParms} : Table{};
}

Table modelTable(Circuit* circuit, int type, DEVmodel* model) {
  Table table;
  circuit->deviceDatabase->modelParamTable(type, model, &table.params, &table.count);
  return table;
}

const ExpressionParamList* expressionsOf(DEVinstance* instance) {
  const DEVinstanceRare* rare = instance->ext ? instance->ext->rare() : nullptr;
  return rare ? rare->expressionParams.object : nullptr;
}

const ExpressionParamList* expressionsOf(DEVmodel* model) {
  return model->ext ? model->ext->expressionParams.object : nullptr;
}

bool hasExpressions(const ExpressionParamList* list) { return list && !list->empty(); }

bool listed(DEVinstance* instance, bool expressionsOnly) {
  return !instance->isProtected() && (!expressionsOnly || hasExpressions(expressionsOf(instance)));
}

bool listed(DEVmodel* model, bool expressionsOnly) {
  if (model->ext && (model->ext->isProtected || model->ext->flag))
    return false;
  return !expressionsOnly || hasExpressions(expressionsOf(model));
}

void addExpressionParams(ParamSet& set, const ExpressionParamList* list, const Table& table) {
  if (!list)
    return;
  for (const YRef<ParameterExpression>& expression : list->entries())
    if (const IFparamInfo* info = table.find(expression->paramId))
      set.add(*info);
}

// An item of a table with the first eight bytes of its name, made small, as
// one number whose order is theirs. A table may list a million devices: most
// names are told apart by that number alone, without reading the names, and
// the entry stays at 16 bytes, since the list and its sort buffer are taken
// at the run's peak of memory.
template <class Item>
struct NamedEntry {
  explicit NamedEntry(Item* listedItem) : key(leadingKey(listedItem->name)), item(listedItem) {}

  // The first eight bytes made small, the first one highest; zeros after the end.
  static std::uint64_t leadingKey(const char* text) {
    std::uint64_t key = 0;
    int k = 0;
    for (; k < 8 && text[k]; ++k)
      key = key << 8 | asciiLower(text[k]);
    return k == 0 ? 0 : key << (8 * (8 - k));
  }

  std::uint64_t key;
  Item* item;
};

// The order of sp_CompareNoCase, on zero-terminated names.
bool precedesNoCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (const int d = int(asciiLower(*a)) - int(asciiLower(*b)))
      return d < 0;
  return !*a && *b;
}

// Equal keys of names of eight bytes or more leave the order to the bytes after them.
template <class Item>
bool precedes(const NamedEntry<Item>& a, const NamedEntry<Item>& b) {
  if (a.key != b.key)
    return a.key < b.key;
  return (a.key & 0xff) != 0 && precedesNoCase(a.item->name + 8, b.item->name + 8);
}

template <class Item>
void sortByName(std::vector<NamedEntry<Item>>& entries) {
  std::stable_sort(entries.begin(), entries.end(), precedes<Item>);
}

// The block size: as many columns as fit the report width, 2 to 15.
std::size_t blockSize(const OptionBlock& options) {
  const int digits = options.numdgt > 0 ? options.numdgt : 13;
  return static_cast<std::size_t>(std::clamp((options.width - kLabelWidth) / digits, 2, 15));
}

// Appends the label columns: 13 wide, then `digits` wide each, a label cut
// into pieces on further rows until every text is written. A piece shorter
// than its column is filled with dots, a column whose label is used up with
// spaces. The rows are counted first, and each is sized once and filled in place.
void appendLabelRows(std::string& out, const std::vector<std::string_view>& labels, int digits) {
  const auto widthOf = [&](std::size_t k) { return static_cast<std::size_t>(std::max(k == 0 ? kLabelWidth : digits, 0)); };
  std::size_t rows = 0, rowWidth = 0;
  for (std::size_t k = 0; k < labels.size(); ++k) {
    const std::size_t width = widthOf(k);
    rowWidth += width;
    if (width > 0)
      rows = std::max(rows, (labels[k].size() + width - 1) / width);
  }
  for (std::size_t row = 0; row < rows; ++row) {
    std::size_t at = out.size();
    out.resize(at + rowWidth + 1);
    for (std::size_t k = 0; k < labels.size(); ++k) {
      const std::size_t width = widthOf(k);
      const std::size_t from = std::min(labels[k].size(), row * width);
      const std::size_t take = std::min(labels[k].size() - from, width);
      std::memcpy(out.data() + at, labels[k].data() + from, take);
      std::memset(out.data() + at + take, from < labels[k].size() ? '.' : ' ', width - take);
      at += width;
    }
    out[at] = '\n';
  }
}

// Writes the blocks of one table, a row per parameter, gathered in one
// buffer that leaves a large piece at a time (stdio writes those without
// copying them). Each row's last text is kept from block to block:
// neighbouring items often share a value, whose text is then formatted once.
class TableBlockWriter {
public:
  TableBlockWriter(Circuit* circuit, std::FILE* file, std::vector<IFparamInfo> sortedParams, bool instances)
      : circuit_(circuit), file_(file), params_(std::move(sortedParams)), lastTexts_(params_.size()),
        instances_(instances), digits_(circuit->optionBlock->numdgt) {}
  ~TableBlockWriter() { std::fwrite(text_.data(), 1, text_.size(), file_); }

  void write(const std::vector<void*>& items) {
    labels_.assign(1, instances_ ? "Instance:" : "Model:");
    for (void* item : items)
      labels_.emplace_back(instances_ ? static_cast<DEVinstance*>(item)->name : static_cast<DEVmodel*>(item)->name);
    appendLabelRows(text_, labels_, digits_);
    if (instances_) {
      labels_.assign(1, "Using model:");
      for (void* item : items)
        labels_.emplace_back(static_cast<DEVinstance*>(item)->model->name);
      appendLabelRows(text_, labels_, digits_);
    }
    text_ += '\n';
    for (std::size_t row = 0; row < params_.size(); ++row)
      appendRow(params_[row], lastTexts_[row], items);
    text_ += '\n';
    if (text_.size() >= kWriteBlock) {
      std::fwrite(text_.data(), 1, text_.size(), file_);
      text_.clear();
    }
  }

private:
  // A row's last formatted value and its text; no text before the first.
  struct LastText {
    std::uint64_t bits = 0;
    std::string text;
  };

  void appendRow(const IFparamInfo& p, LastText& last, const std::vector<void*>& items) {
    const std::size_t rowStart = text_.size();
    text_.append(p.keyword ? p.keyword : "");
    if (text_.size() - rowStart < kKeywordWidth)
      text_.resize(rowStart + kKeywordWidth, ' ');
    text_ += ' ';
    for (void* item : items) {
      IFparamValue value;
      const int asked = instances_
                            ? CKTaskInstance(circuit_, static_cast<DEVinstance*>(item), p.id, &value, nullptr)
                            : CKTaskModelParam(circuit_, circuit_->deviceDatabase, static_cast<DEVmodel*>(item), p.id,
                                               &value);
      if (asked == OK) {
        const auto bits = std::bit_cast<std::uint64_t>(value.payload.real);
        if (last.text.empty() || bits != last.bits) {
          last.text.clear();
          sp_AppendEng(last.text, value.payload.real, digits_ - 1, false, false);
          last.bits = bits;
        }
        text_ += last.text;
        text_ += ' ';
      } else {
        text_ += "???";
        text_.append(static_cast<std::size_t>(std::max(digits_ - 3, 0)), ' ');
      }
    }
    text_ += '\n';
  }

  static constexpr std::size_t kWriteBlock = 64 * 1024;

  Circuit* circuit_;
  std::FILE* file_;
  std::vector<IFparamInfo> params_;
  std::vector<LastText> lastTexts_;
  bool instances_;
  int digits_;
  std::string text_;
  std::vector<std::string_view> labels_;
};

template <class Item>
void writeBlocks(Circuit* circuit, std::FILE* file, const std::vector<NamedEntry<Item>>& entries,
                 const ParamSet& params, bool instances) {
  const std::size_t k = blockSize(*circuit->optionBlock);
  TableBlockWriter writer(circuit, file, params.sortedReals(), instances);
  std::vector<void*> block;
  for (std::size_t first = 0; first < entries.size(); first += k) {
    block.clear();
    for (std::size_t i = first; i < std::min(entries.size(), first + k); ++i)
      block.push_back(entries[i].item);
    writer.write(block);
  }
}

std::vector<NamedEntry<DEVmodel>> listedModels(Circuit* circuit, int type, bool expressionsOnly) {
  std::vector<NamedEntry<DEVmodel>> models;
  for (DEVmodel* model = circuit->modelLists[type]; model; model = model->next)
    if (listed(model, expressionsOnly))
      models.emplace_back(model);
  sortByName(models);
  return models;
}

// Counted before they are gathered, so that the list is not grown by doubling.
std::vector<NamedEntry<DEVinstance>> listedInstances(Circuit* circuit, int type, bool expressionsOnly) {
  std::size_t count = 0;
  for (DEVmodel* model = circuit->modelLists[type]; model; model = model->next)
    for (DEVinstance* instance = model->instances; instance; instance = instance->next)
      count += listed(instance, expressionsOnly);
  std::vector<NamedEntry<DEVinstance>> instances;
  instances.reserve(count);
  for (DEVmodel* model = circuit->modelLists[type]; model; model = model->next)
    for (DEVinstance* instance = model->instances; instance; instance = instance->next)
      if (listed(instance, expressionsOnly))
        instances.emplace_back(instance);
  sortByName(instances);
  return instances;
}

} // namespace

void ParamSet::add(const IFparamInfo& info) {
  for (const IFparamInfo& p : params_)
    if (p.id == info.id)
      return;
  params_.push_back(info);
}

std::vector<IFparamInfo> ParamSet::sortedReals() const {
  std::vector<IFparamInfo> out;
  for (const IFparamInfo& p : params_)
    if (p.isReal())
      out.push_back(p);
  std::stable_sort(out.begin(), out.end(), [](const IFparamInfo& a, const IFparamInfo& b) {
    return sp_CompareNoCase(a.keyword ? a.keyword : "", b.keyword ? b.keyword : "") < 0;
  });
  return out;
}

ParamSet CKTcollectParamSet(Circuit* circuit, int type, ParamSelection selection) {
  ParamSet set;
  const Table instances = instanceTable(circuit, type);
  switch (selection) {
  case ParamSelection::AllInstance:
  case ParamSelection::InstanceOutputs:
    for (int k = 0; k < instances.count; ++k) {
      const IFparamInfo& p = instances.params[k];
      if (selection == ParamSelection::AllInstance ? askAndSet(p) : askOnly(p))
        set.add(p);
    }
    break;
  case ParamSelection::AllModel:
  case ParamSelection::ModelOutputs: {
    const Table models = modelTable(circuit, type, nullptr);
    for (int k = 0; k < models.count; ++k) {
      const IFparamInfo& p = models.params[k];
      if (selection == ParamSelection::AllModel ? askAndSet(p) : askOnly(p))
        set.add(p);
    }
    break;
  }
  case ParamSelection::GivenModel:
    for (DEVmodel* model = circuit->modelLists[type]; model; model = model->next) {
      const Table models = modelTable(circuit, type, model);
      for (int k = 0; k < models.count; ++k)
        if (askAndSet(models.params[k]) && devif_IsModelParamGiven(circuit, models.params[k].id, model))
          set.add(models.params[k]);
    }
    break;
  case ParamSelection::ExpressionInstance:
    for (DEVmodel* model = circuit->modelLists[type]; model; model = model->next)
      for (DEVinstance* instance = model->instances; instance; instance = instance->next)
        addExpressionParams(set, expressionsOf(instance), instances);
    break;
  case ParamSelection::ExpressionModel:
    for (DEVmodel* model = circuit->modelLists[type]; model; model = model->next)
      addExpressionParams(set, expressionsOf(model), modelTable(circuit, type, model));
    break;
  }
  return set;
}

void writeUnderlined(std::FILE* file, const char* text) {
  std::fprintf(file, "%s\n%s\n", text, std::string(std::strlen(text), '=').c_str());
}

std::vector<DEVinstance*> CKTlistedInstances(Circuit* circuit, int type) {
  std::vector<DEVinstance*> out;
  for (const NamedEntry<DEVinstance>& entry : listedInstances(circuit, type, false))
    out.push_back(entry.item);
  return out;
}

void CKTwriteInstanceBlocks(Circuit* circuit, int type, std::FILE* file, const ParamSet& params, bool expressionsOnly) {
  writeBlocks(circuit, file, listedInstances(circuit, type, expressionsOnly), params, true);
}

void CKTwriteModelBlocks(Circuit* circuit, int type, std::FILE* file, const ParamSet& params, bool expressionsOnly) {
  writeBlocks(circuit, file, listedModels(circuit, type, expressionsOnly), params, false);
}

void CKTwriteInstanceTable(Circuit* circuit, int type, std::FILE* file, const ParamSet& params, bool expressionsOnly) {
  const std::vector<NamedEntry<DEVinstance>> instances = listedInstances(circuit, type, expressionsOnly);
  if (params.empty() || instances.empty())
    return;
  const std::string heading =
      std::string("Instance parameters for devices of type ") + circuit->deviceDatabase->device(type)->name;
  writeUnderlined(file, heading.c_str());
  writeBlocks(circuit, file, instances, params, true);
}

void CKTwriteModelTable(Circuit* circuit, int type, std::FILE* file, const ParamSet& params, bool expressionsOnly) {
  if (params.empty())
    return;
  // The heading needs a model that is not protected; statistical copies are
  // not listed.
  bool anyUnprotected = false;
  for (DEVmodel* model = circuit->modelLists[type]; model; model = model->next)
    anyUnprotected = anyUnprotected || !(model->ext && model->ext->isProtected);
  if (!anyUnprotected)
    return;
  const std::string heading =
      std::string("Model parameters for devices of type ") + circuit->deviceDatabase->device(type)->name;
  writeUnderlined(file, heading.c_str());
  CKTwriteModelBlocks(circuit, type, file, params, expressionsOnly);
}

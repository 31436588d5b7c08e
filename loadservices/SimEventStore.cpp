// The stored events of the simulation event log.
#include "loadservices/SimEventStore.h"

#include "loadservices/SimEventLog.h"
#include "platform/support/MemoryException.h"

namespace {
// Keeps events in a ring of fixed-size chunks and their texts in a table without duplicates. add
// interns the text and writes the record; the iterator joins both again into a SimEvent. Index 0
// of the text table always points to this empty string.
const std::string kEmptyText;
} // namespace

SimEventStore::SimEventStore() : texts_{&kEmptyText} {}

SimEventStore::~SimEventStore() = default;

void SimEventStore::add(SimEventRecord record, std::string_view text) {
  sp_AllocateOrThrow<SimEventRecord>("SimEventStore", "add", [&] {
    record.text = text.empty() ? 0 : intern(text);
    const std::size_t slot = added_ % kMaxRecords;
    // Only the first pass over the slots allocates; after a wrap or a clear the chunk already
    // exists. With 512 events added, slot 512 needs a second chunk.
    if (slot == chunks_.size() * kChunkRecords)
      chunks_.push_back(std::make_unique_for_overwrite<SimEventRecord[]>(kChunkRecords));
    chunks_[slot / kChunkRecords][slot % kChunkRecords] = record;
  });
  // Counted last, so a failed allocation leaves the visible events unchanged.
  ++added_;
}

void SimEventStore::clear() {
  added_ = 0;
  // The pointers in texts_ refer to these keys, so both must be emptied together, except for entry
  // 0.
  textIndex_.clear();
  texts_.resize(1);
}

std::uint32_t SimEventStore::intern(std::string_view text) {
  texts_.reserve(texts_.size() + 1); // so that a new key always gets its index
  auto [it, inserted] = textIndex_.try_emplace(std::string(text), static_cast<std::uint32_t>(texts_.size()));
  if (inserted)
    texts_.push_back(&it->first);
  return it->second;
}

SimEvent SimEventStore::const_iterator::operator*() const {
  // Place 0 from the newest among three events is record 2.
  const SimEventRecord& stored = store_->record(store_->size() - 1 - fromNewest_);
  SimEvent event(stored.serial);
  event.iterationCount = stored.iterationCount;
  event.code = stored.code;
  event.analysisType = stored.analysisType;
  event.opStage = stored.opStage;
  event.time = stored.time;
  event.timeStep = stored.timeStep;
  event.elapsed = stored.elapsed;
  event.text = YString(std::string_view(*store_->texts_[stored.text]));
  return event;
}

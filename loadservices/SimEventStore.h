// The stored events of the simulation event log. A sweep logs an event at
// every point, so each event is a small fixed record kept in chunks that are
// allocated now and then and reused after a clear; texts are interned, most
// events having none. Past kMaxRecords events the newest replace the oldest,
// so that a sweep of billions of points keeps its log within 40 MB.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct SimEvent;

struct SimEventRecord {
  double time;
  double timeStep;
  double elapsed;
  std::int32_t serial;
  std::int32_t iterationCount;
  std::uint32_t text;       // index into the interned texts; 0 is the empty text
  std::uint8_t code;        // below the number of event types
  std::int8_t analysisType; // -1 for a type without a tag
  std::int8_t opStage;      // -1 for a stage without a tag
};
static_assert(sizeof(SimEventRecord) == 40, "a sweep logs one record per point");

class SimEventStore {
public:
  // Reads the events newest first, each as a SimEvent.
  class const_iterator {
  public:
    const_iterator(const SimEventStore* store, std::size_t fromNewest) : store_(store), fromNewest_(fromNewest) {}
    SimEvent operator*() const;
    const_iterator& operator++() {
      ++fromNewest_;
      return *this;
    }
    bool operator==(const const_iterator& other) const { return fromNewest_ == other.fromNewest_; }

  private:
    const SimEventStore* store_;
    std::size_t fromNewest_;
  };

  static constexpr std::size_t kMaxRecords = std::size_t{1} << 20;

  SimEventStore();
  ~SimEventStore();

  // The record's text field is set from `text`.
  void add(SimEventRecord record, std::string_view text);
  // The events kept: the newest, at most kMaxRecords.
  std::size_t size() const { return std::min(added_, kMaxRecords); }
  bool isEmpty() const { return added_ == 0; }
  // Forgets every event; the chunks stay for the events to come.
  void clear();

  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

private:
  static constexpr std::size_t kChunkRecords = 512;
  static_assert(kMaxRecords % kChunkRecords == 0);

  // The record `index` places after the oldest one kept.
  const SimEventRecord& record(std::size_t index) const {
    const std::size_t slot = (added_ - size() + index) % kMaxRecords;
    return chunks_[slot / kChunkRecords][slot % kChunkRecords];
  }
  std::uint32_t intern(std::string_view text);

  std::vector<std::unique_ptr<SimEventRecord[]>> chunks_;
  std::size_t added_ = 0; // the events added since the last clear
  std::unordered_map<std::string, std::uint32_t> textIndex_;
  std::vector<const std::string*> texts_; // by index; the keys of textIndex_, stable in its nodes
};

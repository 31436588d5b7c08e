// One process-wide slot for a table of functions that a higher layer
// provides: the layer installs its table with a registration object, the
// lower layer reads the slot and falls back to its own behaviour when empty.
#pragma once

#include <atomic>

template <class Table>
class InstalledTable {
public:
  // The installed table, or null.
  static const Table* get() { return slot().load(); }

  // Installs a table while the object lives; the previous one comes back after.
  class Registration {
  public:
    explicit Registration(const Table* table) : previous_(slot().exchange(table)) {}
    ~Registration() { slot().store(previous_); }
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;

  private:
    const Table* previous_;
  };

private:
  static std::atomic<const Table*>& slot() {
    static std::atomic<const Table*> installed{nullptr};
    return installed;
  }
};

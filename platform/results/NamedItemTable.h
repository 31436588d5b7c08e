// The string items and alias vectors of a result group, packed: their texts
// sit end to end in blocks that never move, with a small record per item. A
// large run has an alias for nearly every device (its negated current), so
// an item costs its characters and 24 bytes rather than an object of owned
// strings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

enum NamedItemKind : std::int32_t { ItemString = 2, ItemAlias = 3 };

// An item as the table gives it: views of its texts, valid while the table lives.
struct NamedItem {
  std::string_view name;
  std::string_view text; // the string value, or the alias expression
  std::int32_t physType = 0;
  std::int32_t kind = ItemString;
};

class NamedItemTable {
public:
  std::size_t size() const { return records_.size(); }
  NamedItem operator[](std::size_t i) const {
    const Record& r = records_[i];
    return NamedItem{std::string_view(r.chars, r.nameLength), std::string_view(r.chars + r.nameLength, r.textLength),
                     r.physType, r.kind};
  }
  std::string_view nameAt(std::size_t i) const { return std::string_view(records_[i].chars, records_[i].nameLength); }
  void add(const NamedItem& item);

private:
  struct Record {
    const char* chars; // the name, then the text
    std::uint32_t nameLength;
    std::uint32_t textLength;
    std::int32_t physType;
    std::int32_t kind;
  };
  // Room for `size` more characters that stay where they are.
  char* reserveChars(std::size_t size);

  std::vector<Record> records_;
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* next_ = nullptr;      // the free end of the current block
  std::size_t blockLeft_ = 0; // characters free there
};

// A document of the XML module: elements with attributes, kept compactly so
// that a file of millions of attributes costs about its own size in memory.
// Nodes and attributes are fixed-size records in chunked storage, tags and
// attribute names are interned, and values live in text pages that grow
// with the document.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class XmlTree {
public:
  using Index = std::uint32_t;
  static constexpr Index kNone = UINT32_MAX;

  // Makes a new root and forgets every node before it.
  Index makeRoot(std::string_view tag);
  Index root() const { return nodes_.empty() ? kNone : 0; }
  Index appendChild(Index parent, std::string_view tag);
  // Sets the attribute, replacing the value in place when the name is set.
  void setAttribute(Index node, std::string_view name, std::string_view value);
  // Adds an attribute after `previous`, the node's last attribute (kNone
  // for its first), without looking for one of the same name: for a reader
  // that tests the names itself. Returns the new attribute.
  Index appendAttribute(Index node, Index previous, std::string_view name, std::string_view value);

  std::string_view tag(Index node) const { return names_[nodes_[node].tag]; }
  Index firstChild(Index node) const { return nodes_[node].firstChild; }
  Index nextSibling(Index node) const { return nodes_[node].nextSibling; }
  Index firstAttribute(Index node) const { return nodes_[node].firstAttribute; }
  Index nextAttribute(Index attribute) const { return attributes_[attribute].next; }
  std::string_view attributeName(Index attribute) const { return names_[attributes_[attribute].name]; }
  std::string_view attributeValue(Index attribute) const {
    const Attribute& a = attributes_[attribute];
    return {a.value, a.length};
  }
  // The attribute of that name; kNone when the node has none.
  Index findAttribute(Index node, std::string_view name) const;

private:
  struct Node {
    Index tag;
    Index firstChild = kNone, lastChild = kNone, nextSibling = kNone;
    Index firstAttribute = kNone;
  };
  struct Attribute {
    const char* value;
    std::uint32_t length;
    Index name;
    Index next = kNone;
  };

  Index intern(std::string_view name);
  const char* store(std::string_view text);

  std::deque<Node> nodes_;
  std::deque<Attribute> attributes_;
  std::vector<std::string> names_;
  std::unordered_map<std::string, Index> nameIndex_;
  // Values, one after another in pages; a value never moves once stored.
  // pageUsed_ and pageSize_ are those of the last page.
  std::vector<std::unique_ptr<char[]>> pages_;
  std::size_t pageUsed_ = 0, pageSize_ = 0;
};

// The compact element tree of the XML module.
#include "platform/xml/XmlTree.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {
// Pages double from a few kilobytes up to a megabyte: a small document takes
// little memory, a large one few pages.
constexpr std::size_t kFirstPageBytes = 1 << 12;
constexpr std::size_t kLargestPageBytes = 1 << 20;
} // namespace

// Drops nodes, attributes and value pages, so pointers and views to old values dangle afterwards.
// names_ and nameIndex_ stay, and names seen before keep their indices. With pageSize_ back at 0,
// the next stored value starts again with a small page.
XmlTree::Index XmlTree::makeRoot(std::string_view tag) {
  nodes_.clear();
  attributes_.clear();
  pages_.clear();
  pageUsed_ = pageSize_ = 0;
  nodes_.push_back(Node{intern(tag)});
  return 0;
}

// lastChild lets a child be linked without walking its siblings, which keeps document order at
// constant cost. The size test holds kNone back as the mark for "no node".
XmlTree::Index XmlTree::appendChild(Index parent, std::string_view tag) {
  if (nodes_.size() >= kNone)
    throw std::bad_alloc();
  const auto index = static_cast<Index>(nodes_.size());
  nodes_.push_back(Node{intern(tag)});
  Node& p = nodes_[parent];
  if (p.lastChild == kNone)
    p.firstChild = index;
  else
    nodes_[p.lastChild].nextSibling = index;
  p.lastChild = index;
  return index;
}

XmlTree::Index XmlTree::findAttribute(Index node, std::string_view name) const {
  for (Index a = nodes_[node].firstAttribute; a != kNone; a = attributes_[a].next)
    if (names_[attributes_[a].name] == name)
      return a;
  return kNone;
}

void XmlTree::setAttribute(Index node, std::string_view name, std::string_view value) {
  Index last = kNone;
  // `last` trails one step behind `a`, so when no name matches it holds the node's last attribute,
  // or kNone for a node without any, just as appendAttribute expects.
  for (Index a = nodes_[node].firstAttribute; a != kNone; last = a, a = attributes_[a].next) {
    if (names_[attributes_[a].name] == name) {
      if (value.size() >= UINT32_MAX)
        throw std::bad_alloc();
      // The old text stays in its page until the next makeRoot or the tree's end: replacing a
      // value many times grows the pages.
      attributes_[a].value = store(value);
      attributes_[a].length = static_cast<std::uint32_t>(value.size());
      return;
    }
  }
  appendAttribute(node, last, name, value);
}

XmlTree::Index XmlTree::appendAttribute(Index node, Index previous, std::string_view name, std::string_view value) {
  if (value.size() >= UINT32_MAX || attributes_.size() >= kNone)
    throw std::bad_alloc();
  const auto index = static_cast<Index>(attributes_.size());
  attributes_.push_back(Attribute{store(value), static_cast<std::uint32_t>(value.size()), intern(name)});
  if (previous == kNone)
    nodes_[node].firstAttribute = index;
  else
    attributes_[previous].next = index;
  return index;
}

XmlTree::Index XmlTree::intern(std::string_view name) {
  // The index offered is the place the name takes in names_ if it is new; for a known name
  // try_emplace leaves the entry alone and its first index is returned.
  auto [entry, added] = nameIndex_.try_emplace(std::string(name), static_cast<Index>(names_.size()));
  if (added)
    names_.emplace_back(name);
  return entry->second;
}

const char* XmlTree::store(std::string_view text) {
  // Must come before the page arithmetic: in a tree without pages 0 + 0 > 0 is false, and
  // pages_.back() would be called on an empty vector.
  if (text.empty())
    return "";
  if (pageUsed_ + text.size() > pageSize_) {
    // The first page gets clamp(0, 4096, 1048576) = 4096 bytes, the next 8192. While 4096 is the
    // next size, a text of more than 1024 bytes goes to a page of its own.
    const std::size_t size = std::clamp(pageSize_ * 2, kFirstPageBytes, kLargestPageBytes);
    if (text.size() > size / 4) {
      // A long value has a page of its own, put before the page being filled.
      auto page = std::make_unique<char[]>(text.size());
      std::memcpy(page.get(), text.data(), text.size());
      const char* stored = page.get();
      // pages_.back() has to stay the page that pageUsed_ and pageSize_ describe. In a tree
      // without pages the long page does become the last, but both are 0 then, so the next text
      // that is not empty opens a new page.
      pages_.insert(pages_.empty() ? pages_.end() : pages_.end() - 1, std::move(page));
      return stored;
    }
    pages_.push_back(std::make_unique<char[]>(size));
    pageUsed_ = 0;
    pageSize_ = size;
  }
  char* stored = pages_.back().get() + pageUsed_;
  std::memcpy(stored, text.data(), text.size());
  pageUsed_ += text.size();
  return stored;
}

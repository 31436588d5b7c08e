// Hash table with a deterministic order: each key goes to the head of its
// bucket, the table grows to the next prime above twice its bucket count when
// it holds more than two keys per bucket, and iteration runs through the
// buckets in ascending order, each from its head. Callers rely on that order.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/support/MemoryException.h"
#include "platform/support/YString.h"

// The smallest prime greater than `n`.
std::size_t yhash_NextPrimeAbove(std::size_t n);

// Text keys hash and compare without regard to case; other keys use std::hash.
template <class K>
struct YHashDefault {
  std::size_t operator()(const K& key) const {
    if constexpr (std::is_convertible_v<const K&, std::string_view>)
      return sp_HashValue(std::string_view(key));
    else
      return std::hash<K>{}(key);
  }
};
template <>
struct YHashDefault<YString> {
  std::size_t operator()(const YString& key) const { return key.hashValue(); }
};
template <class K>
struct YEqualDefault {
  bool operator()(const K& a, const K& b) const {
    if constexpr (std::is_convertible_v<const K&, std::string_view>)
      return sp_EqualNoCase(std::string_view(a), std::string_view(b));
    else
      return a == b;
  }
};
template <>
struct YEqualDefault<YString> {
  bool operator()(const YString& a, const YString& b) const { return a.equalsNoCase(b.view()); }
};

template <class K, class V, class Hash = YHashDefault<K>, class Equal = YEqualDefault<K>>
class YHashTable {
  struct Node {
    K key;
    V value;
    Node* next;
  };

public:
  explicit YHashTable(std::size_t initialBuckets = 11) : buckets_(makeBuckets(initialBuckets ? initialBuckets : 1)) {}
  ~YHashTable() { clear(); }
  YHashTable(const YHashTable&) = delete;
  YHashTable& operator=(const YHashTable&) = delete;

  std::size_t size() const { return count_; }
  bool isEmpty() const { return count_ == 0; }
  std::size_t bucketCount() const { return buckets_.size(); }

  // Adds the pair at the head of its bucket without looking for the key. When
  // the growth that may follow fails, the pair is in and stays findable.
  V& add(const K& key, V value) {
    Node*& head = buckets_[bucketOf(key)];
    head = sp_AllocateOrThrow<K>("YHashTable", "add", [&] { return new Node{key, std::move(value), head}; });
    V& stored = head->value;
    if (++count_ > 2 * buckets_.size())
      grow();
    return stored;
  }
  // Replaces the value of the key, or adds the pair.
  V& set(const K& key, V value) {
    if (V* existing = find(key)) {
      *existing = std::move(value);
      return *existing;
    }
    return add(key, std::move(value));
  }
  // The value of the most recently added pair with the key, or null.
  V* find(const K& key) const {
    for (Node* n = buckets_[bucketOf(key)]; n; n = n->next)
      if (equal_(n->key, key))
        return &n->value;
    return nullptr;
  }
  bool contains(const K& key) const { return find(key) != nullptr; }
  // Removes the most recently added pair with the key.
  bool remove(const K& key) {
    for (Node** link = &buckets_[bucketOf(key)]; *link; link = &(*link)->next) {
      if (equal_((*link)->key, key)) {
        Node* gone = *link;
        *link = gone->next;
        delete gone;
        --count_;
        return true;
      }
    }
    return false;
  }
  void clear() {
    for (Node*& head : buckets_) {
      while (head) {
        Node* next = head->next;
        delete head;
        head = next;
      }
    }
    count_ = 0;
  }

  // Calls visit(key, value) in table order.
  template <class F>
  void forEach(F&& visit) const {
    for (Node* head : buckets_)
      for (Node* n = head; n; n = n->next)
        visit(static_cast<const K&>(n->key), n->value);
  }

private:
  std::size_t bucketOf(const K& key) const { return hash_(key) % buckets_.size(); }

  static std::vector<Node*> makeBuckets(std::size_t count) {
    return sp_AllocateOrThrow<K>("YHashTable", "grow", [count] { return std::vector<Node*>(count, nullptr); });
  }

  void grow() {
    std::vector<Node*> old = makeBuckets(yhash_NextPrimeAbove(2 * buckets_.size()));
    old.swap(buckets_);
    for (Node* head : old) {
      Node* n = head;
      while (n) {
        Node* next = n->next;
        Node*& target = buckets_[bucketOf(n->key)];
        n->next = target;
        target = n;
        n = next;
      }
    }
  }

  std::vector<Node*> buckets_;
  std::size_t count_ = 0;
  Hash hash_;
  Equal equal_;
};

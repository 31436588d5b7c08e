// The XML documents of the support library: compact trees of elements with
// attributes, read from and written as text. Built into the module simxml.so
// beside the program.
//
// Every failure, running out of memory included, ends in the document's
// error text and a false result: nothing thrown here crosses into the
// program. Files are written on the program's side, from the text that
// writeText hands out.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/support/XmlDocument.h"
#include "platform/xml/Utf8.h"
#include "platform/xml/XmlReader.h"
#include "platform/xml/XmlWriter.h"

namespace {

constexpr const char* kOutOfMemory = "out of memory";

// The tree a document and the handles of its elements share, and what went
// wrong while the program built it.
struct Tree {
  XmlTree xml;
  bool outOfMemory = false;
};

class TreeElement : public YDomElement {
public:
  // A handle of node kNone stands for an element that could not be made;
  // what is done to it is dropped, and the document refuses to save.
  TreeElement(std::shared_ptr<Tree> tree, XmlTree::Index node) : tree_(std::move(tree)), node_(node) {}

  YString tag() const override { return node_ == XmlTree::kNone ? YString() : YString(tree_->xml.tag(node_)); }
  // What the program sets is made valid UTF-8, as the file needs:
  // malformed sequences become U+FFFD.
  YDomElement* newChild(const char* tag) override {
    XmlTree::Index child = XmlTree::kNone;
    guarded([&] { child = tree_->xml.appendChild(node_, validUtf8(tag)); });
    return new TreeElement(tree_, child);
  }
  void setAttribute(const char* name, const YString& value) override {
    guarded([&] { tree_->xml.setAttribute(node_, validUtf8(name), validUtf8(value.view())); });
  }
  void setAttribute(const char* name, std::int32_t value) override {
    guarded([&] { tree_->xml.setAttribute(node_, validUtf8(name), std::to_string(value)); });
  }
  YString attribute(const char* name) const override {
    if (node_ == XmlTree::kNone)
      return YString();
    const XmlTree::Index a = tree_->xml.findAttribute(node_, name);
    return a == XmlTree::kNone ? YString() : YString(tree_->xml.attributeValue(a));
  }
  std::vector<YDomElement*> childElements() const override {
    std::vector<YDomElement*> list;
    if (node_ != XmlTree::kNone)
      for (XmlTree::Index child = tree_->xml.firstChild(node_); child != XmlTree::kNone;
           child = tree_->xml.nextSibling(child))
        list.push_back(new TreeElement(tree_, child));
    return list;
  }
  YDomElement* newFirstChild() const override {
    const XmlTree::Index child = node_ == XmlTree::kNone ? XmlTree::kNone : tree_->xml.firstChild(node_);
    return child == XmlTree::kNone ? nullptr : new (std::nothrow) TreeElement(tree_, child);
  }
  bool toNextSibling() override {
    const XmlTree::Index next = node_ == XmlTree::kNone ? XmlTree::kNone : tree_->xml.nextSibling(node_);
    if (next == XmlTree::kNone)
      return false;
    node_ = next;
    return true;
  }

private:
  template <typename Change> void guarded(Change change) {
    if (node_ == XmlTree::kNone || tree_->outOfMemory)
      return;
    try {
      change();
    } catch (const std::bad_alloc&) {
      tree_->outOfMemory = true;
    }
  }

  std::shared_ptr<Tree> tree_; // keeps the tree alive while the handle is
  XmlTree::Index node_;
};

std::string quoted(const YString& fileName) { return "'" + fileName.str() + "'"; }

class TreeDocument : public YDomDocument {
public:
  YDomElement* newRoot(const char* tag) override {
    tree_ = std::make_shared<Tree>();
    return new TreeElement(tree_, tree_->xml.makeRoot(validUtf8(tag)));
  }
  YDomElement* rootElement() override { return tree_ ? new TreeElement(tree_, tree_->xml.root()) : nullptr; }

  bool writeText(const std::function<bool(const std::string&)>& write) override {
    error_.clear();
    if (!tree_)
      return failed("the document is empty");
    if (tree_->outOfMemory)
      return failed(std::string(kOutOfMemory) + " while the document was made");
    try {
      return writeXmlText(tree_->xml, write);
    } catch (const std::bad_alloc&) {
      return failed(kOutOfMemory);
    }
  }

  bool loadFile(const YString& fileName) override {
    error_.clear();
    outOfMemory_ = false;
    tree_.reset();
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(fileName.c_str(), "rb"), std::fclose);
    if (!file)
      return failed("Cannot open XML file " + quoted(fileName) + ": " + std::strerror(errno));
    const std::string what = "XML file " + quoted(fileName);
    std::string text;
    try {
      if (!readWhole(file.get(), text))
        return failed("Cannot read XML file " + quoted(fileName) + ": " + std::strerror(errno));
    } catch (const std::bad_alloc&) {
      return failedForMemory(what);
    }
    return read(text, what);
  }

  bool parseText(const char* text, std::size_t length) override {
    error_.clear();
    outOfMemory_ = false;
    tree_.reset();
    return read(std::string_view(text, length), "XML text");
  }

  YString errorText() const override { return YString(error_); }
  bool outOfMemory() const override { return outOfMemory_; }

private:
  bool failed(std::string reason) {
    error_ = std::move(reason);
    return false;
  }
  bool failedForMemory(const std::string& what) {
    outOfMemory_ = true;
    return failed(what + ": " + kOutOfMemory + " while reading it");
  }

  // The file's text, read to its end whatever its size claimed.
  static bool readWhole(std::FILE* file, std::string& text) {
    struct stat status;
    text.resize(::fstat(::fileno(file), &status) == 0 && status.st_size > 0 ? static_cast<std::size_t>(status.st_size) + 1
                                                                            : std::size_t{1} << 16);
    std::size_t used = 0;
    for (;;) {
      used += std::fread(text.data() + used, 1, text.size() - used, file);
      if (std::ferror(file))
        return false;
      if (std::feof(file))
        break;
      text.resize(text.size() * 2);
    }
    text.resize(used);
    return true;
  }

  bool read(std::string_view text, const std::string& what) {
    std::string reason;
    try {
      auto tree = std::make_shared<Tree>();
      if (!readXmlText(text, tree->xml, reason))
        return failed(what + ", " + reason);
      tree_ = std::move(tree);
      return true;
    } catch (const std::bad_alloc&) {
      return failedForMemory(what);
    }
  }

  std::shared_ptr<Tree> tree_; // null until a root is made or a document read
  std::string error_;
  bool outOfMemory_ = false; // of the last load or parse
};

} // namespace

extern "C" __attribute__((visibility("default"))) YDomDocument* simxml_NewDocument() {
  try {
    return new TreeDocument;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

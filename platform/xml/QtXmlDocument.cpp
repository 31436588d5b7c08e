// The XML documents of the support library: compact trees of elements with
// attributes, read as a stream through Qt's XML reader and written as text.
// Built into the module simxml.so beside the program.
//
// Every failure, running out of memory included, ends in the document's
// error text and a false result: nothing thrown here crosses into the
// program. Files are written on the program's side, from the text that
// writeText hands out.
#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QString>

#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/support/XmlDocument.h"
#include "platform/xml/XmlText.h"

namespace {

// Valid UTF-8: malformed sequences become U+FFFD, as the file needs. ASCII,
// nearly every value, needs no check.
std::string utf8(const char* text, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i)
    if (static_cast<unsigned char>(text[i]) >= 0x80)
      return QString::fromUtf8(text, static_cast<int>(length)).toStdString();
  return std::string(text, length);
}
std::string utf8(const YString& text) { return utf8(text.c_str(), text.length()); }
std::string utf8(const char* text) { return utf8(text, std::char_traits<char>::length(text)); }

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
  YDomElement* newChild(const char* tag) override {
    XmlTree::Index child = XmlTree::kNone;
    guarded([&] { child = tree_->xml.appendChild(node_, utf8(tag)); });
    return new TreeElement(tree_, child);
  }
  void setAttribute(const char* name, const YString& value) override {
    guarded([&] { tree_->xml.setAttribute(node_, utf8(name), utf8(value)); });
  }
  void setAttribute(const char* name, std::int32_t value) override {
    guarded([&] { tree_->xml.setAttribute(node_, utf8(name), std::to_string(value)); });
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
    return new TreeElement(tree_, tree_->xml.makeRoot(utf8(tag)));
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
    tree_.reset();
    QFile file(QString::fromUtf8(fileName.c_str(), static_cast<int>(fileName.length())));
    if (!file.open(QIODevice::ReadOnly))
      return failed("Cannot open XML file " + quoted(fileName) + ": " + file.errorString().toStdString());
    return read(file, "XML file " + quoted(fileName));
  }

  bool parseText(const char* text, std::size_t length) override {
    error_.clear();
    tree_.reset();
    QByteArray bytes = QByteArray::fromRawData(text, static_cast<int>(length));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return read(buffer, "XML text");
  }

  YString errorText() const override { return YString(error_); }

private:
  bool failed(std::string reason) {
    error_ = std::move(reason);
    return false;
  }

  bool read(QIODevice& device, const std::string& what) {
    auto tree = std::make_shared<Tree>();
    std::string reason;
    try {
      if (!readXmlText(device, tree->xml, reason))
        return failed(what + ", " + reason);
    } catch (const std::bad_alloc&) {
      return failed(what + ": " + kOutOfMemory + " while reading it");
    }
    tree_ = std::move(tree);
    return true;
  }

  std::shared_ptr<Tree> tree_; // null until a root is made or a document read
  std::string error_;
};

} // namespace

extern "C" __attribute__((visibility("default"))) YDomDocument* simxml_NewDocument() {
  try {
    return new TreeDocument;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

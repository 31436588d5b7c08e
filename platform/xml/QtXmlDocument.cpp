// The XML documents of the support library: trees of elements with
// attributes in plain containers, read through Qt's DOM parser and written
// as text. Built into the module simxml.so beside the program.
//
// A parameter log holds hundreds of thousands of attributes; a plain tree
// takes them at the cost of a vector entry each, where Qt's DOM made a node
// and a hash entry each and its serialiser probed the codec per character.
#include <QByteArray>
#include <QDomDocument>
#include <QDomElement>
#include <QDomNamedNodeMap>
#include <QFile>
#include <QString>

#include <memory>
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

// The tree a document and the handles of its elements share.
struct Tree {
  std::unique_ptr<XmlNode> root;
};

class TreeElement : public YDomElement {
public:
  TreeElement(std::shared_ptr<Tree> tree, XmlNode* node) : tree_(std::move(tree)), node_(node) {}

  YString tag() const override { return YString(node_->tag); }
  YDomElement* newChild(const char* tag) override {
    auto child = std::make_unique<XmlNode>();
    child->tag = utf8(tag);
    XmlNode* added = node_->children.emplace_back(std::move(child)).get();
    return new TreeElement(tree_, added);
  }
  void setAttribute(const char* name, const YString& value) override { set(utf8(name), utf8(value)); }
  void setAttribute(const char* name, std::int32_t value) override { set(utf8(name), std::to_string(value)); }
  YString attribute(const char* name) const override {
    for (const auto& [key, value] : node_->attributes)
      if (key == name)
        return YString(value);
    return YString();
  }
  std::vector<YDomElement*> childElements() const override {
    std::vector<YDomElement*> list;
    for (const std::unique_ptr<XmlNode>& child : node_->children)
      list.push_back(new TreeElement(tree_, child.get()));
    return list;
  }

private:
  void set(std::string name, std::string value) {
    for (auto& [key, old] : node_->attributes)
      if (key == name) {
        old = std::move(value);
        return;
      }
    node_->attributes.emplace_back(std::move(name), std::move(value));
  }

  std::shared_ptr<Tree> tree_; // keeps the tree alive while the handle is
  XmlNode* node_;
};

// The elements and attributes of a parsed element; text, comments and
// instructions are not part of these documents.
std::unique_ptr<XmlNode> fromDom(const QDomElement& element) {
  auto node = std::make_unique<XmlNode>();
  node->tag = element.tagName().toStdString();
  const QDomNamedNodeMap attributes = element.attributes();
  for (int i = 0; i < attributes.count(); ++i) {
    const QDomAttr attribute = attributes.item(i).toAttr();
    node->attributes.emplace_back(attribute.name().toStdString(), attribute.value().toStdString());
  }
  for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
    node->children.push_back(fromDom(child));
  return node;
}

class TreeDocument : public YDomDocument {
public:
  YDomElement* newRoot(const char* tag) override {
    tree_ = std::make_shared<Tree>();
    tree_->root = std::make_unique<XmlNode>();
    tree_->root->tag = utf8(tag);
    return new TreeElement(tree_, tree_->root.get());
  }
  YDomElement* rootElement() override { return tree_ ? new TreeElement(tree_, tree_->root.get()) : nullptr; }
  bool writeText(const std::function<bool(const std::string&)>& write) override {
    return tree_ && writeXmlText(*tree_->root, write);
  }
  bool load(const YString& fileName) override {
    QFile file(QString::fromUtf8(fileName.c_str(), static_cast<int>(fileName.length())));
    if (!file.open(QIODevice::ReadOnly))
      return false;
    const QByteArray bytes = file.readAll();
    return parse(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  }
  bool parse(const char* text, std::size_t length) override {
    QDomDocument document;
    if (!document.setContent(QByteArray(text, static_cast<int>(length))))
      return false;
    const QDomElement root = document.documentElement();
    if (root.isNull())
      return false;
    tree_ = std::make_shared<Tree>();
    tree_->root = fromDom(root);
    return true;
  }

private:
  std::shared_ptr<Tree> tree_; // null until a root is made or a document read
};

} // namespace

extern "C" __attribute__((visibility("default"))) YDomDocument* simxml_NewDocument() { return new TreeDocument; }

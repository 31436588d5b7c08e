// The XML documents of the support library on Qt's DOM classes; built into the
// module simxml.so beside the program.
#include <QByteArray>
#include <QDomDocument>
#include <QDomElement>
#include <QFile>
#include <QSaveFile>
#include <QString>

#include "platform/support/XmlDocument.h"

namespace {

QString toQs(const YString& text) { return QString::fromUtf8(text.c_str(), static_cast<int>(text.length())); }
YString toYs(const QString& text) { return YString(text.toUtf8().toStdString()); }

class QtDomElement : public YDomElement {
public:
  QtDomElement(QDomDocument document, QDomElement element) : document_(document), element_(element) {}

  YString tag() const override { return toYs(element_.tagName()); }
  YDomElement* newChild(const char* tag) override {
    QDomElement child = document_.createElement(QString::fromUtf8(tag));
    element_.appendChild(child);
    return new QtDomElement(document_, child);
  }
  void setAttribute(const char* name, const YString& value) override {
    element_.setAttribute(QString::fromUtf8(name), toQs(value));
  }
  void setAttribute(const char* name, std::int32_t value) override {
    element_.setAttribute(QString::fromUtf8(name), QString::number(value));
  }
  YString attribute(const char* name) const override { return toYs(element_.attribute(QString::fromUtf8(name))); }
  std::vector<YDomElement*> childElements() const override {
    std::vector<YDomElement*> list;
    for (QDomElement child = element_.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
      list.push_back(new QtDomElement(document_, child));
    return list;
  }

private:
  QDomDocument document_; // shared with the document: keeps the tree alive
  QDomElement element_;
};

class QtDomDocument : public YDomDocument {
public:
  YDomElement* newRoot(const char* tag) override {
    document_ = QDomDocument();
    document_.appendChild(document_.createProcessingInstruction("xml", "version=\"1.0\" encoding=\"UTF-8\""));
    QDomElement root = document_.createElement(QString::fromUtf8(tag));
    document_.appendChild(root);
    return new QtDomElement(document_, root);
  }
  YDomElement* rootElement() override {
    QDomElement element = document_.documentElement();
    return element.isNull() ? nullptr : new QtDomElement(document_, element);
  }
  bool save(const YString& fileName, int) override {
    // Written aside and put in place whole, so that a failed write leaves no
    // half file where a reader expects a whole one.
    QSaveFile file(toQs(fileName));
    if (!file.open(QIODevice::WriteOnly))
      return false;
    const QByteArray bytes = document_.toByteArray(4);
    return file.write(bytes) == bytes.size() && file.commit();
  }
  bool load(const YString& fileName) override {
    QFile file(toQs(fileName));
    if (!file.open(QIODevice::ReadOnly))
      return false;
    const QByteArray bytes = file.readAll();
    return parse(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  }
  bool parse(const char* text, std::size_t length) override {
    QDomDocument document;
    if (!document.setContent(QByteArray(text, static_cast<int>(length))))
      return false;
    document_ = document;
    return true;
  }

private:
  QDomDocument document_;
};

} // namespace

extern "C" __attribute__((visibility("default"))) YDomDocument* simxml_NewDocument() { return new QtDomDocument; }

// XML documents as trees of elements with attributes, for the data files of
// statistical runs. The reader and writer live in a module beside the
// program (simxml.so), loaded on the first document.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/support/YRef.h"
#include "platform/support/YString.h"

class YDomElement {
public:
  virtual ~YDomElement() = default;
  virtual YString tag() const = 0;
  YRef<YDomElement> appendChild(const char* tag) { return YRef<YDomElement>(newChild(tag)); }
  virtual void setAttribute(const char* name, const YString& value) = 0;
  virtual void setAttribute(const char* name, std::int32_t value) = 0;
  // The attribute's text; empty when the element has none of that name.
  virtual YString attribute(const char* name) const = 0;
  // The child elements in document order.
  std::vector<YRef<YDomElement>> children() const {
    std::vector<YRef<YDomElement>> list;
    for (YDomElement* child : childElements())
      list.push_back(YRef<YDomElement>(child));
    return list;
  }
  // Calls `visit` with each child element in document order, one handle
  // moved from child to child: for elements of very many children. The
  // element handed to `visit` is valid only during the call. Exceptions
  // thrown by `visit` never pass through the module.
  template <typename Visit> void forEachChild(Visit visit) const {
    if (YDomElement* first = newFirstChild()) {
      const YRef<YDomElement> child(first);
      do
        visit(static_cast<const YDomElement&>(*child));
      while (child->toNextSibling());
    }
  }

protected:
  // New objects that the caller owns: the module allocates, the handles
  // above are made on the program's side.
  virtual YDomElement* newChild(const char* tag) = 0;
  virtual std::vector<YDomElement*> childElements() const = 0;
  // Null when there is none, or no handle can be made.
  virtual YDomElement* newFirstChild() const = 0;
  // Moves this handle to the next sibling element; false, leaving it, at
  // the last.
  virtual bool toNextSibling() = 0;
};

class YDomDocument {
public:
  virtual ~YDomDocument() = default;
  // Makes the document's root element.
  YRef<YDomElement> createRoot(const char* tag) { return YRef<YDomElement>(newRoot(tag)); }
  // The root element; null when the document has none.
  YRef<YDomElement> root() {
    YDomElement* element = rootElement();
    return element ? YRef<YDomElement>(element) : YRef<YDomElement>();
  }
  // Writes the document to the file, as the run's outputs are written
  // (platform/support/ReplacingFile.h): empty when written, else a message
  // naming the file as `what` ("index file") and the cause.
  YString save(const YString& fileName, const char* what);
  // Hands the document's text, indented, as UTF-8 with an XML declaration,
  // in pieces to `write`; false when a write fails.
  virtual bool writeText(const std::function<bool(const std::string&)>& write) = 0;
  // Replaces the document by the file's; false when the file cannot be read,
  // is not well-formed XML or does not fit in memory.
  bool load(const YString& fileName) { return noted(loadFile(fileName)); }
  // The same from text in memory.
  bool parse(const char* text, std::size_t length) { return noted(parseText(text, length)); }
  // Why the last save, load or parse failed, naming the file: a message
  // for the user; empty after a success.
  virtual YString errorText() const = 0;
  // Whether the last load or parse failed because the document did not fit
  // in memory.
  virtual bool outOfMemory() const = 0;

protected:
  virtual YDomElement* newRoot(const char* tag) = 0;
  virtual YDomElement* rootElement() = 0; // null when there is none
  virtual bool loadFile(const YString& fileName) = 0;
  virtual bool parseText(const char* text, std::size_t length) = 0;

private:
  bool noted(bool done);
};

// A new, empty document; null when the XML module cannot be loaded.
YRef<YDomDocument> sp_CreateXMLDocument();
// Why the calling thread's last XML step failed: the module could not be
// loaded ("Cannot load the XML module: <path>: <cause>"), or the last load
// or parse failed (the document's error text); empty when it did not fail.
// For messages that give the cause of what failed.
YString sp_LastXmlError();
// The message for the file `what` that cannot be written because the XML
// module cannot be loaded, with the loader's cause.
YString sp_XmlModuleFailure(const YString& fileName, const char* what);

// The attributes that mark the root of an "msw" file and its format version.
void sp_DecorateMswRoot(YDomElement& root);
// Whether the root is that of an "msw" file of a version this program reads.
bool sp_TestMswVersion(const YDomElement& root);
// Real attributes, written so that they read back to the same double; a
// missing or unreadable attribute reads as 0.
void sp_WriteElemRealValue(YDomElement& element, const char* name, double value);
double sp_ReadElemRealValue(const YDomElement& element, const char* name);
// Integer attributes read as the C library's atoi reads them (0 when the
// text starts with no digits).
std::int32_t sp_ReadElemIntValue(const YDomElement& element, const char* name);

// The entry that the XML module exports; also linked directly into programs
// that carry the module's objects (tests, fuzz targets).
extern "C" YDomDocument* simxml_NewDocument();

// Writing an element tree as XML text, and reading XML text into one.
#include "platform/xml/XmlText.h"

#include <QXmlStreamReader>

#include <utility>
#include <vector>

namespace {

// Markup characters as references; in attribute values also tab, line feed
// and carriage return, which attribute-value normalisation would not keep.
// The other control characters have no form in XML 1.0 and are dropped.
void appendEscaped(std::string& out, std::string_view value) {
  const std::size_t start = out.size();
  for (const char c : value) {
    switch (c) {
    case '<':
      out += "&lt;";
      break;
    case '&':
      out += "&amp;";
      break;
    case '"':
      out += "&quot;";
      break;
    case '>':
      // Only "]]>" is markup in content; written the same in attributes.
      out += out.size() - start >= 2 && out.compare(out.size() - 2, 2, "]]") == 0 ? "&gt;" : ">";
      break;
    case '\t':
      out += "&#x9;";
      break;
    case '\n':
      out += "&#xa;";
      break;
    case '\r':
      out += "&#xd;";
      break;
    default:
      if (static_cast<unsigned char>(c) >= 0x20)
        out += c;
    }
  }
}

// Element names come from the program, never from a user: written as they are.
void appendStartTag(std::string& out, const XmlTree& tree, XmlTree::Index node, std::size_t depth) {
  out.append(depth * 4, ' ');
  out += '<';
  out += tree.tag(node);
  for (XmlTree::Index a = tree.firstAttribute(node); a != XmlTree::kNone; a = tree.nextAttribute(a)) {
    out += ' ';
    out += tree.attributeName(a);
    out += "=\"";
    appendEscaped(out, tree.attributeValue(a));
    out += '"';
  }
  out += tree.firstChild(node) == XmlTree::kNone ? "/>\n" : ">\n";
}

void appendEndTag(std::string& out, const XmlTree& tree, XmlTree::Index node, std::size_t depth) {
  out.append(depth * 4, ' ');
  out += "</";
  out += tree.tag(node);
  out += ">\n";
}

constexpr std::size_t kPieceBytes = 1 << 16;

} // namespace

bool writeXmlText(const XmlTree& tree, const std::function<bool(const std::string&)>& write) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out.reserve(kPieceBytes + 4096);
  bool ok = true;
  // The open elements, innermost last: a walk without recursion.
  std::vector<XmlTree::Index> open;
  XmlTree::Index node = tree.root();
  while (node != XmlTree::kNone) {
    appendStartTag(out, tree, node, open.size());
    if (out.size() >= kPieceBytes) {
      ok = ok && write(out);
      out.clear();
    }
    if (tree.firstChild(node) != XmlTree::kNone) {
      open.push_back(node);
      node = tree.firstChild(node);
      continue;
    }
    // Close the elements whose children are all written.
    while (!open.empty() && tree.nextSibling(node) == XmlTree::kNone) {
      node = open.back();
      open.pop_back();
      appendEndTag(out, tree, node, open.size());
    }
    node = open.empty() ? XmlTree::kNone : tree.nextSibling(node);
  }
  return ok && (out.empty() || write(out));
}

bool readXmlText(QIODevice& device, XmlTree& tree, std::string& error) {
  QXmlStreamReader reader(&device);
  // Namespace declarations stay attributes, as they were written.
  reader.setNamespaceProcessing(false);
  std::vector<XmlTree::Index> open;
  auto fail = [&](const std::string& reason) {
    error = "line " + std::to_string(reader.lineNumber()) + ", column " + std::to_string(reader.columnNumber()) +
            ": " + reason;
    return false;
  };
  while (!reader.atEnd()) {
    switch (reader.readNext()) {
    case QXmlStreamReader::DTD:
      return fail("document type declarations are not read");
    case QXmlStreamReader::StartElement: {
      if (open.size() >= static_cast<std::size_t>(kXmlMaxDepth))
        return fail("elements nested deeper than " + std::to_string(kXmlMaxDepth) + " levels");
      const std::string tag = reader.qualifiedName().toString().toStdString();
      const XmlTree::Index node = open.empty() ? tree.makeRoot(tag) : tree.appendChild(open.back(), tag);
      for (const QXmlStreamAttribute& attribute : reader.attributes())
        tree.setAttribute(node, attribute.qualifiedName().toString().toStdString(),
                          attribute.value().toString().toStdString());
      open.push_back(node);
      break;
    }
    case QXmlStreamReader::EndElement:
      open.pop_back();
      break;
    default:
      break;
    }
  }
  // A text without a root element ends early, which the reader reports.
  if (reader.hasError())
    return fail(reader.errorString().toStdString());
  return true;
}

// Writing an element tree as XML text.
#include "platform/xml/XmlWriter.h"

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

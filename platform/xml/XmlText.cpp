// Writing an element tree as XML text.
#include "platform/xml/XmlText.h"

namespace {

// Markup characters as references; in attribute values also tab, line feed
// and carriage return, which attribute-value normalisation would not keep.
void appendEscaped(std::string& out, const std::string& value) {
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
      out += c;
    }
  }
}

constexpr std::size_t kPieceBytes = 1 << 16;

struct Writer {
  const std::function<bool(const std::string&)>& write;
  std::string out;
  bool ok = true;

  void flushIfFull() {
    if (out.size() >= kPieceBytes) {
      ok = ok && write(out);
      out.clear();
    }
  }
};

void appendElement(Writer& writer, const XmlNode& node, int depth) {
  std::string& out = writer.out;
  out.append(static_cast<std::size_t>(depth) * 4, ' ');
  out += '<';
  out += node.tag;
  for (const auto& [name, value] : node.attributes) {
    out += ' ';
    out += name;
    out += "=\"";
    appendEscaped(out, value);
    out += '"';
  }
  if (node.children.empty()) {
    out += "/>\n";
    writer.flushIfFull();
    return;
  }
  out += ">\n";
  for (const std::unique_ptr<XmlNode>& child : node.children)
    appendElement(writer, *child, depth + 1);
  out.append(static_cast<std::size_t>(depth) * 4, ' ');
  out += "</";
  out += node.tag;
  out += ">\n";
}

} // namespace

bool writeXmlText(const XmlNode& root, const std::function<bool(const std::string&)>& write) {
  Writer writer{write, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"};
  writer.out.reserve(kPieceBytes + 4096);
  appendElement(writer, root, 0);
  return writer.ok && (writer.out.empty() || write(writer.out));
}

// XML documents as plain trees of elements with attributes, and their text.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct XmlNode {
  std::string tag;
  // Names and values as UTF-8, in the order each name was first set.
  std::vector<std::pair<std::string, std::string>> attributes;
  std::vector<std::unique_ptr<XmlNode>> children;
};

// Writes the document of root `root` as the text of its file, in pieces of
// about 64 KB through `write`: the XML declaration, then one element a line,
// indented by four spaces a level, an element without children closed in
// its own tag. False when a write fails.
bool writeXmlText(const XmlNode& root, const std::function<bool(const std::string&)>& write);

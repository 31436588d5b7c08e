// Writing the XML module's documents as text.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "platform/xml/XmlTree.h"

// Writes the document of `tree` as the text of its file, in pieces of about
// 64 KB through `write`: the XML declaration, then one element a line,
// indented by four spaces a level, an element without children closed in
// its own tag. Control characters that XML 1.0 cannot carry are left out.
// False when a write fails.
bool writeXmlText(const XmlTree& tree, const std::function<bool(const std::string&)>& write);

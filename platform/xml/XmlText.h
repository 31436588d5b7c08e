// The text of the XML module's documents: writing a tree as XML, and reading
// XML into a tree.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "platform/xml/XmlTree.h"

class QIODevice;

// Elements nested deeper than this are refused when read: the documents of
// the program are a few levels deep, and a deeper file is not one of them.
constexpr int kXmlMaxDepth = 256;

// Writes the document of `tree` as the text of its file, in pieces of about
// 64 KB through `write`: the XML declaration, then one element a line,
// indented by four spaces a level, an element without children closed in
// its own tag. Control characters that XML 1.0 cannot carry are left out.
// False when a write fails.
bool writeXmlText(const XmlTree& tree, const std::function<bool(const std::string&)>& write);

// Reads the XML of `device` into `tree` as it arrives, keeping elements and
// attributes (text, comments and instructions are not part of these
// documents). False, with the reason in `error` ("line L, column C: ..."),
// when the text is not well-formed, holds a document type declaration, or
// nests elements deeper than kXmlMaxDepth.
bool readXmlText(QIODevice& device, XmlTree& tree, std::string& error);

// Reading XML text into the XML module's element trees.
#pragma once

#include <string>
#include <string_view>

#include "platform/xml/XmlTree.h"

// Elements nested deeper than this are refused when read: the documents of
// the program are a few levels deep, and a deeper file is not one of them.
constexpr int kXmlMaxDepth = 256;

// Reads the UTF-8 XML document `text` into `tree`, keeping elements and
// attributes (text, comments and instructions are not part of these
// documents), in time and memory in proportion to the text. False, with the
// reason in `error` ("line L, column C: ..." of the character at fault, its
// bytes escaped when they are not printable), when the text is not
// well-formed XML 1.0, is not UTF-8, holds a document type declaration or
// nests elements deeper than kXmlMaxDepth.
bool readXmlText(std::string_view text, XmlTree& tree, std::string& error);

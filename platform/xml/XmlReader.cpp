// A reader of the XML 1.0 that the program's documents use: elements,
// attributes, character and predefined entity references, comments,
// processing instructions and CDATA sections, every character checked.
// Document type declarations, and with them entities of a file's own, are
// refused.
#include "platform/xml/XmlReader.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>
#include <vector>

#include "platform/xml/Utf8.h"

namespace {

// Where and why the text stops being well-formed.
struct Malformed {
  const char* at;
  std::string reason;
};

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool isXmlChar(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

bool isNameStart(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || (c >= 0xC0 && c <= 0xD6) ||
         (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
         (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
         (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
         (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool isNameChar(char32_t c) {
  return isNameStart(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
         (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// Up to this many attributes of an element are told apart by comparing
// names; past it by a hash set, so that a tag of many attributes costs in
// proportion to their number.
constexpr std::size_t kFewAttributes = 8;

class Reader {
public:
  Reader(std::string_view text, XmlTree& tree) : p_(text.data()), end_(text.data() + text.size()), tree_(tree) {}

  void read() {
    if (startsWith("\xEF\xBB\xBF"))
      p_ += 3;
    else if (startsWith("\xFE\xFF") || startsWith("\xFF\xFE"))
      fail(p_, "UTF-16 text is not read: the file must be UTF-8");
    if (startsWith("<?xml") && end_ - p_ > 5 && isSpace(p_[5]))
      declaration();
    misc();
    if (startsWith("<!DOCTYPE"))
      fail(p_, "document type declarations are not read");
    if (p_ == end_)
      fail(p_, "Premature end of document");
    if (*p_ != '<')
      fail(p_, "expected the root element, found " + shown(p_));
    startTag();
    while (!open_.empty()) {
      if (p_ == end_)
        fail(p_, "Premature end of document");
      if (*p_ == '&')
        reference(nullptr);
      else if (*p_ != '<')
        text();
      else if (startsWith("</"))
        endTag();
      else if (startsWith("<!--"))
        comment();
      else if (startsWith("<![CDATA["))
        cdata();
      else if (startsWith("<?"))
        instruction();
      else
        startTag();
    }
    misc();
    if (p_ != end_)
      fail(p_, "Extra content at end of document");
  }

private:
  struct Open {
    XmlTree::Index node;
    std::string_view tag;
  };

  [[noreturn]] static void fail(const char* at, std::string reason) { throw Malformed{at, std::move(reason)}; }

  bool startsWith(std::string_view s) const {
    return static_cast<std::size_t>(end_ - p_) >= s.size() && std::equal(s.begin(), s.end(), p_);
  }
  bool skipSpace() {
    const char* start = p_;
    while (p_ != end_ && isSpace(*p_))
      ++p_;
    return p_ != start;
  }
  void expect(char c, const char* after) {
    if (p_ == end_)
      fail(p_, "Premature end of document");
    if (*p_ != c)
      fail(p_, std::string("expected '") + c + "' " + after + ", found " + shown(p_));
    ++p_;
  }

  // The character at `at` for a message: printable ones as they are, other
  // bytes as \xHH.
  std::string shown(const char* at) const {
    if (at == end_)
      return "the end of the document";
    const auto byte = static_cast<unsigned char>(*at);
    if (byte >= 0x20 && byte < 0x7F)
      return std::string("'") + *at + "'";
    if (byte >= 0x80) {
      const Utf8Char c = decodeUtf8({at, static_cast<std::size_t>(end_ - at)});
      if (c.length != 0 && c.code >= 0xA0 && isXmlChar(c.code))
        return "'" + std::string(at, c.length) + "'";
      if (c.length != 0) {
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c.code));
        return code;
      }
    }
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "'\\x%02x'", byte);
    return escaped;
  }

  // The next character, checked: valid UTF-8 and a character of XML.
  Utf8Char peek() const {
    if (p_ == end_)
      fail(p_, "Premature end of document");
    const Utf8Char c = decodeUtf8({p_, static_cast<std::size_t>(end_ - p_)});
    if (c.length == 0)
      fail(p_, "invalid UTF-8 byte " + shown(p_));
    if (!isXmlChar(c.code))
      fail(p_, "character " + shown(p_) + " is not allowed in XML");
    return c;
  }
  void character() {
    // Plain ASCII needs no decoding.
    if (p_ != end_ && static_cast<unsigned char>(*p_) >= 0x20 && static_cast<unsigned char>(*p_) < 0x80)
      ++p_;
    else
      p_ += peek().length;
  }

  std::string_view name(const char* what) {
    const char* start = p_;
    Utf8Char c = peek();
    if (!isNameStart(c.code))
      fail(p_, std::string("expected ") + what + ", found " + shown(p_));
    do {
      p_ += c.length;
      if (p_ == end_)
        break;
      c = decodeUtf8({p_, static_cast<std::size_t>(end_ - p_)});
    } while (c.length != 0 && isNameChar(c.code));
    return {start, static_cast<std::size_t>(p_ - start)};
  }

  // A reference at '&': its character added to `out` when given.
  void reference(std::string* out) {
    const char* at = p_++;
    if (p_ != end_ && *p_ == '#') {
      ++p_;
      const bool hex = p_ != end_ && *p_ == 'x';
      p_ += hex ? 1 : 0;
      const char* digits = p_;
      char32_t code = 0;
      for (; p_ != end_; ++p_) {
        const char d = *p_;
        const int value = d >= '0' && d <= '9'           ? d - '0'
                          : hex && d >= 'a' && d <= 'f' ? d - 'a' + 10
                          : hex && d >= 'A' && d <= 'F' ? d - 'A' + 10
                                                        : -1;
        if (value < 0)
          break;
        code = std::min<char32_t>(code * (hex ? 16 : 10) + static_cast<char32_t>(value), 0x110000);
      }
      if (p_ == digits || p_ == end_ || *p_ != ';')
        fail(at, "malformed character reference");
      ++p_;
      if (!isXmlChar(code))
        fail(at, "character reference to a character not allowed in XML");
      if (out)
        appendUtf8(*out, code);
      return;
    }
    const std::string_view entity = name("entity name");
    expect(';', "after the entity name");
    static constexpr struct {
      std::string_view name;
      char c;
    } predefined[] = {{"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"apos", '\''}, {"quot", '"'}};
    for (const auto& p : predefined)
      if (entity == p.name) {
        if (out)
          *out += p.c;
        return;
      }
    fail(at, "undefined entity '&" + std::string(entity) + ";'");
  }

  // A quoted value, references replaced and white space normalised.
  std::string_view attributeValue() {
    if (p_ == end_)
      fail(p_, "Premature end of document");
    const char quote = *p_;
    if (quote != '"' && quote != '\'')
      fail(p_, "expected a quoted attribute value, found " + shown(p_));
    const char* start = ++p_;
    // Most values are plain ASCII, taken as they stand in the text.
    while (p_ != end_ && *p_ != quote && *p_ != '&' && *p_ != '<' && static_cast<unsigned char>(*p_) >= 0x20 &&
           static_cast<unsigned char>(*p_) < 0x80)
      ++p_;
    if (p_ != end_ && *p_ == quote)
      return {start, static_cast<std::size_t>(p_++ - start)};
    value_.assign(start, p_);
    for (;;) {
      if (p_ == end_)
        fail(p_, "Premature end of document");
      const char c = *p_;
      if (c == quote) {
        ++p_;
        return value_;
      }
      if (c == '<')
        fail(p_, "'<' in an attribute value");
      if (c == '&') {
        reference(&value_);
      } else if (c == '\r' || c == '\n' || c == '\t') {
        p_ += c == '\r' && end_ - p_ > 1 && p_[1] == '\n' ? 2 : 1;
        value_ += ' ';
      } else {
        const char* from = p_;
        character();
        value_.append(from, p_);
      }
    }
  }

  // The name of the next attribute of a tag (or field of the declaration),
  // up to its '=': after white space unless the tag ends, which the caller
  // has tested for.
  std::string_view attributeName(bool spaced, const char* orEnd) {
    if (p_ == end_)
      fail(p_, "Premature end of document");
    if (!spaced)
      fail(p_, std::string("expected white space, ") + orEnd + ", found " + shown(p_));
    const std::string_view attribute = name("an attribute name");
    skipSpace();
    expect('=', "after the attribute name");
    skipSpace();
    return attribute;
  }

  bool repeated(std::string_view attribute) {
    if (attributeNames_.size() < kFewAttributes) {
      if (std::find(attributeNames_.begin(), attributeNames_.end(), attribute) != attributeNames_.end())
        return true;
      attributeNames_.push_back(attribute);
      return false;
    }
    if (attributeNameSet_.empty())
      attributeNameSet_.insert(attributeNames_.begin(), attributeNames_.end());
    return !attributeNameSet_.insert(attribute).second;
  }

  // A start tag at '<', or the tag of an empty element.
  void startTag() {
    const char* at = p_++;
    const std::string_view tag = name("an element name");
    if (open_.size() >= static_cast<std::size_t>(kXmlMaxDepth))
      fail(at, "elements nested deeper than " + std::to_string(kXmlMaxDepth) + " levels");
    const XmlTree::Index node = open_.empty() ? tree_.makeRoot(tag) : tree_.appendChild(open_.back().node, tag);
    attributeNames_.clear();
    attributeNameSet_.clear();
    XmlTree::Index last = XmlTree::kNone;
    for (;;) {
      const bool spaced = skipSpace();
      if (startsWith(">")) {
        ++p_;
        open_.push_back(Open{node, tag});
        return;
      }
      if (startsWith("/")) {
        ++p_;
        expect('>', "after '/'");
        return;
      }
      const char* nameAt = p_;
      const std::string_view attribute = attributeName(spaced, "'>' or '/>' in the tag");
      if (repeated(attribute))
        fail(nameAt, "attribute '" + std::string(attribute) + "' given twice");
      last = tree_.appendAttribute(node, last, attribute, attributeValue());
    }
  }

  void endTag() {
    const char* at = p_;
    p_ += 2;
    const std::string_view tag = name("an element name");
    skipSpace();
    expect('>', "ending the end tag");
    if (tag != open_.back().tag)
      fail(at, "Opening and ending tag mismatch: <" + std::string(open_.back().tag) + "> ended by </" +
                   std::string(tag) + ">");
    open_.pop_back();
  }

  // Character data, which these documents do not keep.
  void text() {
    while (p_ != end_ && *p_ != '<' && *p_ != '&') {
      if (startsWith("]]>"))
        fail(p_, "']]>' in content");
      character();
    }
  }

  void comment() {
    p_ += 4;
    while (!startsWith("--"))
      character();
    if (!startsWith("-->"))
      fail(p_, "'--' inside a comment");
    p_ += 3;
  }

  void cdata() {
    p_ += 9;
    while (!startsWith("]]>"))
      character();
    p_ += 3;
  }

  void instruction() {
    const char* at = p_;
    p_ += 2;
    const std::string_view target = name("an instruction name");
    if (target.size() == 3 && (target[0] | 0x20) == 'x' && (target[1] | 0x20) == 'm' && (target[2] | 0x20) == 'l')
      fail(at, "XML declaration not at the start of the document");
    if (!skipSpace() && !startsWith("?>"))
      fail(p_, "expected white space or '?>' after the instruction name, found " + shown(p_));
    while (!startsWith("?>"))
      character();
    p_ += 2;
  }

  // White space, comments and instructions, as they may stand before and
  // after the root element.
  void misc() {
    for (;;) {
      skipSpace();
      if (startsWith("<!--"))
        comment();
      else if (startsWith("<?"))
        instruction();
      else
        return;
    }
  }

  // The XML declaration: version 1.x first, then the encoding (UTF-8 or
  // its ASCII subset) and whether the document stands alone.
  void declaration() {
    p_ += 5;
    bool first = true;
    for (;;) {
      const bool spaced = skipSpace();
      if (startsWith("?>"))
        break;
      const char* at = p_;
      const std::string_view field = attributeName(spaced, "'?>' in the XML declaration");
      const std::string value(attributeValue());
      if (first != (field == "version"))
        fail(at, "the XML declaration must give the version first");
      first = false;
      auto lower = value;
      std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c | 0x20 : c; });
      if (field == "version") {
        if (!value.starts_with("1."))
          fail(at, "XML version '" + value + "' is not read");
      } else if (field == "encoding") {
        if (lower != "utf-8" && lower != "utf8" && lower != "us-ascii" && lower != "ascii")
          fail(at, "encoding '" + value + "' is not read: the file must be UTF-8");
      } else if (field != "standalone" || (value != "yes" && value != "no")) {
        fail(at, "unexpected '" + std::string(field) + "' in the XML declaration");
      }
    }
    if (first)
      fail(p_, "the XML declaration gives no version");
    p_ += 2;
  }

  const char* p_;
  const char* const end_;
  XmlTree& tree_;
  std::vector<Open> open_; // the elements not yet ended, innermost last
  // The names of the attributes of the tag being read.
  std::vector<std::string_view> attributeNames_;
  std::unordered_set<std::string_view> attributeNameSet_;
  std::string value_; // an attribute value with references or white space
};

// "line L, column C" of `at`: lines end at a line feed, a carriage return
// or both; columns count characters from 1.
std::string place(std::string_view text, const char* at) {
  std::size_t line = 1, column = 1;
  for (const char* p = text.data(); p < at; ++p) {
    if (*p == '\n' || *p == '\r') {
      if (*p == '\r' && p + 1 < at && p[1] == '\n')
        ++p;
      ++line;
      column = 1;
    } else if ((static_cast<unsigned char>(*p) & 0xC0) != 0x80) {
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

} // namespace

bool readXmlText(std::string_view text, XmlTree& tree, std::string& error) {
  try {
    Reader(text, tree).read();
    return true;
  } catch (const Malformed& malformed) {
    error = place(text, malformed.at) + ": " + malformed.reason;
    return false;
  }
}

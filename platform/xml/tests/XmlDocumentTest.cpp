// Documents of the XML module: the text they are saved as, and what reading
// that text back gives.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/support/XmlDocument.h"

// Declared here by hand with C linkage, so the signature must match the definition. The tests
// reach it through newDocument, which puts the raw pointer into a YRef.
extern "C" YDomDocument* simxml_NewDocument();

namespace {

YRef<YDomDocument> newDocument() { return YRef<YDomDocument>(simxml_NewDocument()); }

// Saves the document to a file and gives back its bytes, read in binary mode so that line ends
// compare exactly. A failed save is recorded with EXPECT, since ASSERT cannot be used in a
// function that returns a value; the test then goes on with whatever could be read. Call it only
// from inside a running test, because the path is built from current_test_info().
std::string savedText(YDomDocument& document) {
  // A file of this test's own: the tests of this file run at once.
  const std::string path = ::testing::TempDir() + "xml_document_" +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                           std::to_string(::getpid()) + ".xml";
  EXPECT_TRUE(document.save(YString(path), "test file").isEmpty());
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  std::remove(path.c_str());
  return text.str();
}

TEST(XmlDocument, SavedTextIndentsElementsAndEscapesValues) {
  YRef<YDomDocument> document = newDocument();
  YRef<YDomElement> root = document->createRoot("msw");
  root->setAttribute("version", YString("1.0"));
  YRef<YDomElement> steps = root->appendChild("steps");
  YRef<YDomElement> step = steps->appendChild("step");
  step->setAttribute("case", 3);
  // One value takes in each character the writer treats specially. The '>' becomes a reference
  // only because "]]" stands right before it.
  step->setAttribute("name", YString("a<b & \"c\" ]]> d\te\nf\r"));
  // The expected text has case="4" still ahead of name, which proves that the second call neither
  // moves the attribute nor adds another.
  step->setAttribute("case", 4); // set again: replaced in its place
  // Bytes from 0x80 up must pass unchanged; a signed comparison with 0x20 in the writer would drop
  // them.
  root->appendChild("header")->setAttribute("title", YString("\xc2\xb5V \xe2\x82\xac"));
  EXPECT_EQ(savedText(*document), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                  "<msw version=\"1.0\">\n"
                                  "    <steps>\n"
                                  "        <step case=\"4\" name=\"a&lt;b &amp; &quot;c&quot; ]]&gt; "
                                  "d&#x9;e&#xa;f&#xd;\"/>\n"
                                  "    </steps>\n"
                                  "    <header title=\"\xc2\xb5V \xe2\x82\xac\"/>\n"
                                  "</msw>\n");
}

TEST(XmlDocument, ReadingBackGivesEveryElementAndValue) {
  const YString awkward("a<b & \"c\" ]]> d\te\nf\r \xc2\xb5");
  YRef<YDomDocument> written = newDocument();
  YRef<YDomElement> root = written->createRoot("msw");
  root->appendChild("step")->setAttribute("name", awkward);
  // Reading refuses an invalid byte, as RefusedTextSaysWhereAndWhy shows, so the byte must have
  // been replaced by the time the text is written, or the parse below would fail.
  root->appendChild("step")->setAttribute("name", YString("bad \xff byte"));
  const std::string text = savedText(*written);

  YRef<YDomDocument> read = newDocument();
  ASSERT_TRUE(read->parse(text.data(), text.size()));
  const std::vector<YRef<YDomElement>> steps = read->root()->children();
  // Stops the test here when the count is wrong, since the lines below index the vector.
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(steps[0]->tag(), YString("step"));
  EXPECT_EQ(steps[0]->attribute("name"), awkward);
  EXPECT_EQ(steps[1]->attribute("name"), YString("bad \xef\xbf\xbd byte")) << "a malformed byte becomes U+FFFD";
  // An attribute that is not there reads as an empty string, not as an error.
  EXPECT_EQ(steps[1]->attribute("missing"), YString());
  // parse takes the length apart from the text; 10 is the whole of "<unclosed>". The same document
  // has just been read successfully, so a second parse must report its own result.
  EXPECT_FALSE(read->parse("<unclosed>", 10));
}

TEST(XmlDocument, ControlCharactersAreLeftOutSoTheFileStaysWellFormed) {
  YRef<YDomDocument> written = newDocument();
  // The literal is split after \x01 because a hex escape takes every hex digit that follows:
  // "\x01b" would be the single character 0x1b. Of the control characters here 0x01 and 0x1f are
  // dropped, the tab becomes a reference, and 0x7f stays because the writer drops only those below
  // 0x20.
  written->createRoot("msw")->appendChild("header")->setAttribute("title", YString("a\x01" "b\x1f\x7f c\td"));
  const std::string text = savedText(*written);
  EXPECT_NE(text.find("title=\"ab\x7f c&#x9;d\""), std::string::npos) << text;
  YRef<YDomDocument> read = newDocument();
  ASSERT_TRUE(read->parse(text.data(), text.size())) << read->errorText().str();
  EXPECT_EQ(read->root()->children()[0]->attribute("title"), YString("ab\x7f c\td"));
}

// Gives `depth` elements, each inside the one before. An opening tag is three characters, so the
// tag of level 257 starts at column 256 * 3 + 1 = 769, the place expected of the refusal below.
std::string nested(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i)
    text += "<e>";
  for (int i = 0; i < depth; ++i)
    text += "</e>";
  return text;
}

// Leaves the tag open so that the caller can add another attribute or close it: a count of 2 gives
// <msw a0="0" a1="1" without an end.
std::string manyAttributes(int count) {
  std::string text = "<msw";
  for (int i = 0; i < count; ++i)
    text += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
  return text;
}

// Each refusal gives the line and column of the character at fault, bytes
// that cannot be shown escaped.
TEST(XmlDocument, RefusedTextSaysWhereAndWhy) {
  const struct {
    // A std::string and not a C string, because one case holds a zero byte and has to state its
    // length, 21, to keep what follows it.
    std::string text;
    // Looked for anywhere in the error text, so a case may leave out the position, as the one of
    // 20000 attributes does. Columns count characters, not bytes: in the line that starts with the
    // two-byte \xc2\xb5 and a space, the byte \xff is at column 3. A text that ends too early is
    // reported one past its last character.
    const char* reason;
  } cases[] = {
      {nested(30000), "line 1, column 769: elements nested deeper than 256 levels"},
      {"<!DOCTYPE m [<!ENTITY a \"aaaa\">]><m v=\"&a;\"/>", "line 1, column 1: document type declarations are not read"},
      {"<m>\n<n></m>", "line 2, column 4: Opening and ending tag mismatch: <n> ended by </m>"},
      {"", "line 1, column 1: Premature end of document"},
      {"<m>\r\n<n/>\r\n<n", "line 3, column 3: Premature end of document"},
      {"<m>\n<n/>\n  x\x07y</m>", "line 3, column 4: character '\\x07' is not allowed in XML"},
      {std::string("<m>\n\n<n v=\"a\0b\"/></m>", 21), "line 3, column 8: character '\\x00' is not allowed in XML"},
      {"<m>\n<n v=\"\xc2\xb5\"/>\n\xc2\xb5 \xff</m>", "line 3, column 3: invalid UTF-8 byte '\\xff'"},
      {"<m>\n<n v=\"\xed\xa0\x80\"/></m>", "line 2, column 7: invalid UTF-8 byte '\\xed'"},
      {"<m>&#xfffe;</m>", "line 1, column 4: character reference to a character not allowed in XML"},
      {"<m>\n <n v=\"&nbsp;\"/></m>", "line 2, column 8: undefined entity '&nbsp;'"},
      {"<m a=\"1\" b=\"2\" a=\"3\"/>", "line 1, column 16: attribute 'a' given twice"},
      {manyAttributes(20000) + " a19999=\"x\"/>", "attribute 'a19999' given twice"},
      {"<m>]]></m>", "line 1, column 4: ']]>' in content"},
      {"<m><!-- a -- b --></m>", "line 1, column 11: '--' inside a comment"},
      {"<m/><n/>", "line 1, column 5: Extra content at end of document"},
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><m/>", "line 1, column 21: encoding 'ISO-8859-1' is not read"},
      {"<m a=\"1\"b=\"2\"/>", "line 1, column 9: expected white space, '>' or '/>' in the tag, found 'b'"},
  };
  for (const auto& c : cases) {
    YRef<YDomDocument> document = newDocument();
    EXPECT_FALSE(document->parse(c.text.data(), c.text.size()));
    EXPECT_NE(document->errorText().str().find(c.reason), std::string::npos) << document->errorText().str();
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(document->errorText().str().rfind("XML text, ", 0), 0u) << document->errorText().str();
    // A refusal must not look like a lack of memory, which has a flag of its own.
    EXPECT_FALSE(document->outOfMemory());
  }
  YRef<YDomDocument> deepest = newDocument();
  // Exactly the limit: 256 levels are read, while the first case above fails at the 257th. Success
  // also leaves the error text empty.
  const std::string text = nested(256);
  EXPECT_TRUE(deepest->parse(text.data(), text.size())) << deepest->errorText().str();
  EXPECT_EQ(deepest->errorText(), YString());
}

// What a well-formed file may hold besides elements and attributes is read
// past; references and white space in values read as XML says.
TEST(XmlDocument, WellFormedTextReadsAsXmlSays) {
  // Puts together what the reader must accept and pass over: a byte order mark, single quotes, a
  // lower-case encoding name, comments, an instruction, CDATA, references in content, and a space
  // before the '>' of an end tag.
  const std::string text = "\xef\xbb\xbf<?xml version='1.0' encoding='utf-8' standalone='yes'?>\n"
                           "<!-- a comment --><?app data?>\n"
                           "<m:msw xmlns:m='u' v='a&lt;&#65;&#x42;&amp;\r\n\tb'>text <![CDATA[<not/> & ]]>"
                           "<\xc3\xa0 \xc3\xa9='\xe2\x82\xac'/> &quot; </m:msw >\n<!-- after -->\n";
  YRef<YDomDocument> document = newDocument();
  ASSERT_TRUE(document->parse(text.data(), text.size())) << document->errorText().str();
  YRef<YDomElement> root = document->root();
  EXPECT_EQ(root->tag(), YString("m:msw"));
  EXPECT_EQ(root->attribute("xmlns:m"), YString("u"));
  // &#65; and &#x42; give A and B. The \r\n counts as one line end and becomes one space, the tab
  // becomes another: hence two spaces before the b.
  EXPECT_EQ(root->attribute("v"), YString("a<AB&  b"));
  const std::vector<YRef<YDomElement>> children = root->children();
  // The <not/> inside the CDATA section is text and must not be counted as an element.
  ASSERT_EQ(children.size(), 1u);
  EXPECT_EQ(children[0]->tag(), YString("\xc3\xa0"));
  EXPECT_EQ(children[0]->attribute("\xc3\xa9"), YString("\xe2\x82\xac"));
}

// The names of a tag of many attributes are told apart in time in
// proportion to their number: 200,000 of them read at once.
TEST(XmlDocument, ATagOfManyAttributesReadsWhole) {
  const std::string text = manyAttributes(200000) + "/>";
  YRef<YDomDocument> document = newDocument();
  ASSERT_TRUE(document->parse(text.data(), text.size())) << document->errorText().str();
  // The last and the first attribute are checked, so a list cut short at either end shows.
  EXPECT_EQ(document->root()->attribute("a199999"), YString("199999"));
  EXPECT_EQ(document->root()->attribute("a0"), YString("0"));
}

// Children are visited in document order without a handle each.
TEST(XmlDocument, ChildrenAreVisitedInOrder) {
  const std::string text = "<m><a/><b><c/></b><d/></m>";
  YRef<YDomDocument> document = newDocument();
  ASSERT_TRUE(document->parse(text.data(), text.size()));
  std::string tags;
  document->root()->forEachChild([&](const YDomElement& child) { tags += child.tag().str(); });
  // c is missing because it is a child of b: the visit covers direct children and does not
  // descend.
  EXPECT_EQ(tags, "abd");
}

TEST(XmlDocument, FilesThatCannotBeReadOrWrittenAreNamed) {
  const std::string folder = ::testing::TempDir();
  YRef<YDomDocument> document = newDocument();
  EXPECT_FALSE(document->load(YString(folder + "no_such.xml")));
  EXPECT_NE(document->errorText().str().find("Cannot open XML file '" + folder + "no_such.xml'"), std::string::npos)
      << document->errorText().str();
  document->createRoot("msw");
  // save reports through its returned string, empty on success, whereas load returns a bool and
  // leaves the reason in errorText().
  const YString failure = document->save(YString(folder + "no_such_folder/a.xml"), "test file");
  EXPECT_NE(failure.str().find("Cannot write test file '" + folder + "no_such_folder/a.xml': No such file or directory"),
            std::string::npos)
      << failure.str();
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// A document that does not fit in the memory left reads as a failure with a
// message, and leaves the process able to go on.
TEST(XmlDocument, RunningOutOfMemoryWhileReadingIsAFailureWithItsReason) {
  // The text is built before memory is measured, so its own size, about 72 bytes a step and some
  // 28 MB in all, is already part of the figure the limit is based on.
  std::string text = "<msw><steps>";
  for (int i = 0; i < 400000; ++i)
    text += "<step name=\"a rather long step name " + std::to_string(i) + "\" value=\"1.2345678901234567\"/>";
  text += "</steps></msw>";
  rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_AS, &old), 0);
  long pages = 0;
  // The first number in statm is the total size of the process in pages, the quantity RLIMIT_AS
  // bounds.
  std::ifstream("/proc/self/statm") >> pages;
  rlimit tight = old;
  // Leaves 16 MB beyond what is in use, counting 4096 bytes a page. Only the soft limit is
  // changed, so it can be raised again afterwards.
  tight.rlim_cur = static_cast<rlim_t>(pages) * 4096 + (16u << 20);
  // Made before the limit takes hold, so that parse is what runs into it.
  YRef<YDomDocument> document = newDocument();
  ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
  const bool read = document->parse(text.data(), text.size());
  // Put back before any check, since the checks and their messages need memory themselves, and
  // later tests in the process would otherwise run under the tight limit.
  setrlimit(RLIMIT_AS, &old);
  EXPECT_FALSE(read);
  EXPECT_TRUE(document->outOfMemory());
  EXPECT_NE(document->errorText().str().find("out of memory"), std::string::npos) << document->errorText().str();
}
#endif

} // namespace

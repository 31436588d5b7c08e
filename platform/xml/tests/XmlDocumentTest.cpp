// Documents of the XML module: the text they are saved as, and what reading
// that text back gives.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/support/XmlDocument.h"

extern "C" YDomDocument* simxml_NewDocument();

namespace {

YRef<YDomDocument> newDocument() { return YRef<YDomDocument>(simxml_NewDocument()); }

std::string savedText(YDomDocument& document) {
  const std::string path = ::testing::TempDir() + "xml_document_test.xml";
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
  step->setAttribute("name", YString("a<b & \"c\" ]]> d\te\nf\r"));
  step->setAttribute("case", 4); // set again: replaced in its place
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
  root->appendChild("step")->setAttribute("name", YString("bad \xff byte"));
  const std::string text = savedText(*written);

  YRef<YDomDocument> read = newDocument();
  ASSERT_TRUE(read->parse(text.data(), text.size()));
  const std::vector<YRef<YDomElement>> steps = read->root()->children();
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(steps[0]->tag(), YString("step"));
  EXPECT_EQ(steps[0]->attribute("name"), awkward);
  EXPECT_EQ(steps[1]->attribute("name"), YString("bad \xef\xbf\xbd byte")) << "a malformed byte becomes U+FFFD";
  EXPECT_EQ(steps[1]->attribute("missing"), YString());
  EXPECT_FALSE(read->parse("<unclosed>", 10));
}

} // namespace

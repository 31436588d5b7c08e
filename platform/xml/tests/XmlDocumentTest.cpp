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

extern "C" YDomDocument* simxml_NewDocument();

namespace {

YRef<YDomDocument> newDocument() { return YRef<YDomDocument>(simxml_NewDocument()); }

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

TEST(XmlDocument, ControlCharactersAreLeftOutSoTheFileStaysWellFormed) {
  YRef<YDomDocument> written = newDocument();
  written->createRoot("msw")->appendChild("header")->setAttribute("title", YString("a\x01" "b\x1f\x7f c\td"));
  const std::string text = savedText(*written);
  EXPECT_NE(text.find("title=\"ab\x7f c&#x9;d\""), std::string::npos) << text;
  YRef<YDomDocument> read = newDocument();
  ASSERT_TRUE(read->parse(text.data(), text.size())) << read->errorText().str();
  EXPECT_EQ(read->root()->children()[0]->attribute("title"), YString("ab\x7f c\td"));
}

std::string nested(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i)
    text += "<e>";
  for (int i = 0; i < depth; ++i)
    text += "</e>";
  return text;
}

TEST(XmlDocument, RefusedTextSaysWhereAndWhy) {
  const struct {
    std::string text;
    const char* reason;
  } cases[] = {
      {nested(30000), "line 1, column 771: elements nested deeper than 256 levels"},
      {"<!DOCTYPE m [<!ENTITY a \"aaaa\">]><m v=\"&a;\"/>", "document type declarations are not read"},
      {"<m>\n<n></m>", "line 2"},
      {"", "Premature end of document"},
  };
  for (const auto& c : cases) {
    YRef<YDomDocument> document = newDocument();
    EXPECT_FALSE(document->parse(c.text.data(), c.text.size()));
    EXPECT_NE(document->errorText().str().find(c.reason), std::string::npos) << document->errorText().str();
    EXPECT_EQ(document->errorText().str().rfind("XML text, ", 0), 0u) << document->errorText().str();
  }
  YRef<YDomDocument> deepest = newDocument();
  const std::string text = nested(256);
  EXPECT_TRUE(deepest->parse(text.data(), text.size())) << deepest->errorText().str();
  EXPECT_EQ(deepest->errorText(), YString());
}

TEST(XmlDocument, FilesThatCannotBeReadOrWrittenAreNamed) {
  const std::string folder = ::testing::TempDir();
  YRef<YDomDocument> document = newDocument();
  EXPECT_FALSE(document->load(YString(folder + "no_such.xml")));
  EXPECT_NE(document->errorText().str().find("Cannot open XML file '" + folder + "no_such.xml'"), std::string::npos)
      << document->errorText().str();
  document->createRoot("msw");
  const YString failure = document->save(YString(folder + "no_such_folder/a.xml"), "test file");
  EXPECT_NE(failure.str().find("Cannot write test file '" + folder + "no_such_folder/a.xml': No such file or directory"),
            std::string::npos)
      << failure.str();
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// A document that does not fit in the memory left reads as a failure with a
// message, and leaves the process able to go on.
TEST(XmlDocument, RunningOutOfMemoryWhileReadingIsAFailureWithItsReason) {
  std::string text = "<msw><steps>";
  for (int i = 0; i < 400000; ++i)
    text += "<step name=\"a rather long step name " + std::to_string(i) + "\" value=\"1.2345678901234567\"/>";
  text += "</steps></msw>";
  rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_AS, &old), 0);
  long pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  rlimit tight = old;
  tight.rlim_cur = static_cast<rlim_t>(pages) * 4096 + (16u << 20);
  YRef<YDomDocument> document = newDocument();
  ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
  const bool read = document->parse(text.data(), text.size());
  setrlimit(RLIMIT_AS, &old);
  EXPECT_FALSE(read);
  EXPECT_NE(document->errorText().str().find("out of memory"), std::string::npos) << document->errorText().str();
}
#endif

} // namespace

// Sources to and from source elements, with the XEP-0339 form our peers
// write (signed SSRCs, capitalised content, several ssrc children).
#include "Jingle/QelJingleSources.h"
#include "Support/QelTestAllocators.h"
#include "Support/QelWrittenText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qel::test::CountingAllocator;
using qel::test::Written;

const char* const kSourcesNamespace = "urn:xmpp:jingle:apps:rtp:src-desc:1";

// Reads one source element; the description is constructed on success.
QelSourceDescription* SourceRead(const std::string& inner, const std::string& attributes,
                                 QelSourceDescription* description, QelAllocator* allocator) {
  const std::string text =
      std::string("<source xmlns='") + kSourcesNamespace + "' " + attributes + ">" + inner + "</source>";
  QelJingleSource* source = QelJingleSourceCreateFromXmlCStr(text.c_str(), 0, allocator);
  EXPECT_NE(source, nullptr) << text;
  if (source == nullptr) return nullptr;
  QelSourceDescription* read = QelSourceDescriptionConstructFromJingle(description, source, allocator);
  QelJingleSourceDelete(source);
  return read;
}

std::string SourceWritten(const QelSourceDescription* description, QelAllocator* allocator) {
  QelJingleSource source;
  EXPECT_NE(QelJingleSourceConstructFromGeneric(&source, description, allocator), nullptr);
  const std::string text =
      Written([&](QelString* out) { return QelJingleSourceSerializeElement(&source, 0, out); }, allocator);
  QelJingleSourceDestruct(&source);
  return text;
}

TEST(JingleSources, ReadsContentWithoutCaseAndWritesItBackInLowerCase) {
  CountingAllocator allocator;
  QelSourceDescription description;
  ASSERT_NE(SourceRead("<ssrc id='-1'/><ssrc id='42'/><ssrc id='43'/><parameter name='msid' value='a b'/>",
                       "name='cam' cname='alice' content='Interactive Video' signal='main'", &description, allocator),
            nullptr);
  EXPECT_EQ(description.type, QEL_SOURCETYPE_InteractiveVideo);
  EXPECT_STREQ(QelStringCStr(&description.id), "cam");
  EXPECT_STREQ(QelStringCStr(&description.name), "alice");
  EXPECT_STREQ(QelStringCStr(&description.signal), "main");
  ASSERT_EQ(QelVector_QelSourceSsrcSize(&description.ssrcs), 1u);
  EXPECT_EQ(description.ssrcs.begin[0].ssrc, 4294967295u);
  EXPECT_TRUE(description.ssrcs.begin[0].hasSecondarySsrc);
  EXPECT_EQ(description.ssrcs.begin[0].secondarySsrc, 42u);
  ASSERT_EQ(QelVector_QelPair_QelString__QelStringSize(&description.parameters), 1u);
  EXPECT_STREQ(QelStringCStr(&description.parameters.begin[0].second), "a b");
  EXPECT_TRUE(description.dynamic);
  const std::string written = SourceWritten(&description, allocator);
  EXPECT_NE(written.find("content=\"interactive video\""), std::string::npos) << written;
  EXPECT_NE(
      written.find("<ssrc id=\"-1\"></ssrc><ssrc id=\"42\"></ssrc><parameter name=\"msid\" value=\"a b\"></parameter>"),
      std::string::npos)
      << written;
  EXPECT_EQ(written.find("dyn="), std::string::npos) << written;
  QelSourceDescriptionDestruct(&description);
}

struct SourceCase {
  const char* what;
  const char* inner;
  const char* attributes;
  bool read;
  QelUint ssrc;
};

TEST(JingleSources, KeepsOrRefusesSourcesByContentAndSsrc) {
  const SourceCase cases[] = {
      {"unknown content", "<ssrc id='1'/>", "name='a' cname='b' content='hologram'", false, 0},
      {"ssrc not a number", "<ssrc id='12x'/>", "name='a' cname='b' content='interactive audio'", false, 0},
      {"ssrc beyond 32 bits", "<ssrc id='4294967296'/>", "name='a' cname='b' content='interactive audio'", false, 0},
      {"negative beyond 32 bits", "<ssrc id='-2147483649'/>", "name='a' cname='b' content='interactive audio'", false,
       0},
      {"largest negative", "<ssrc id='-2147483648'/>", "name='a' cname='b' content='interactive audio'", true,
       2147483648u},
      {"no ssrc", "", "name='a' cname='b' content='non-interactive other'", true, 0},
  };
  for (const SourceCase& c : cases) {
    SCOPED_TRACE(c.what);
    CountingAllocator allocator;
    QelSourceDescription description;
    QelSourceDescription* read = SourceRead(c.inner, c.attributes, &description, allocator);
    ASSERT_EQ(read != nullptr, c.read);
    if (read == nullptr) continue;
    EXPECT_EQ(description.ssrcs.begin[0].ssrc, c.ssrc);
    QelSourceDescriptionDestruct(&description);
  }
}

TEST(JingleSources, DynFalseAndAnEmptyLabelRoundTrip) {
  CountingAllocator allocator;
  QelString id;
  QelStringConstructCStr(&id, "mic", allocator);
  QelSourceDescription description;
  ASSERT_NE(QelSourceDescriptionConstruct(&description, QEL_SOURCETYPE_InteractiveAudio, &id, allocator), nullptr);
  QelStringDestruct(&id);
  QelSourceDescriptionSetPrimarySsrc(&description, 7);
  description.dynamic = false;
  const std::string written = SourceWritten(&description, allocator);
  EXPECT_NE(written.find("dyn=\"false\""), std::string::npos) << written;
  EXPECT_EQ(written.find("signal="), std::string::npos) << written;
  QelSourceDescription back;
  const std::size_t open = written.find('>');
  const std::size_t close = written.rfind("</source>");
  ASSERT_NE(SourceRead(close == std::string::npos ? "" : written.substr(open + 1, close - open - 1),
                       "name='mic' cname='' content='interactive audio' dyn='false'", &back, allocator),
            nullptr);
  EXPECT_FALSE(back.dynamic);
  EXPECT_EQ(back.ssrcs.begin[0].ssrc, 7u);
  QelSourceDescriptionDestruct(&back);
  QelSourceDescriptionDestruct(&description);
}

}  // namespace

// What the header extension binding does beyond the conformance test: an
// extension read without a direction is sent both ways, one built here
// states a direction only when given one, and a direction the binding does
// not know (or an empty one) leaves "both", never an empty or unknown
// attribute in the output.
#include "Support/QelTestAllocators.h"
#include "Support/QelWrittenText.h"
#include "Xmpp/Bindings/QelJingleRtpHdrExt.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qel::test::CountingAllocator;
using qel::test::Written;

constexpr char kJingleRtpHdrExtOpen[] =
    "<rtp-hdrext xmlns=\"urn:xmpp:jingle:apps:rtp:rtp-hdrext:0\" id=\"3\" uri=\"urn:example:ext\"";

TEST(QelJingleRtpHdrExt, ReadDirectionsAreWrittenBack) {
  CountingAllocator allocator;
  struct Case {
    const char* attribute;
    const char* written;
  };
  for (const Case c :
       {Case{"", " senders=\"both\""}, Case{" senders='initiator'", " senders=\"initiator\""},
        Case{" senders='none'", " senders=\"none\""}, Case{" senders='responder'", " senders=\"responder\""},
        Case{" senders='sideways'", " senders=\"both\""}, Case{" senders=''", " senders=\"both\""}}) {
    SCOPED_TRACE(c.attribute);
    const std::string text = std::string(
                                 "<rtp-hdrext xmlns='urn:xmpp:jingle:apps:rtp:rtp-hdrext:0' id='3' "
                                 "uri='urn:example:ext'") +
                             c.attribute + "><parameter name='p'/><kept xmlns='urn:example'/></rtp-hdrext>";
    QelJingleRtpHdrExtRtpHdrext* extension = QelJingleRtpHdrExtRtpHdrextCreateFromXmlCStr(text.c_str(), 0, allocator);
    ASSERT_NE(extension, nullptr);
    EXPECT_EQ(
        Written([&](QelString* o) { return QelJingleRtpHdrExtRtpHdrextSerializeElement(extension, 0, o); }, allocator),
        std::string(kJingleRtpHdrExtOpen) + c.written +
            "><parameter name=\"p\"></parameter><kept xmlns=\"urn:example\"></kept></rtp-hdrext>");
    QelJingleRtpHdrExtRtpHdrextDelete(extension);
  }
}

TEST(QelJingleRtpHdrExt, ABuiltExtensionStatesADirectionOnlyWhenGivenOne) {
  CountingAllocator allocator;
  QelJingleRtpHdrExtRtpHdrext extension;
  ASSERT_NE(QelJingleRtpHdrExtRtpHdrextConstructCStr(&extension, 3, "urn:example:ext", allocator), nullptr);
  const auto written = [&] {
    return Written([&](QelString* o) { return QelJingleRtpHdrExtRtpHdrextSerializeElement(&extension, 0, o); },
                   allocator);
  };
  EXPECT_EQ(written(), std::string(kJingleRtpHdrExtOpen) + "></rtp-hdrext>");
  ASSERT_NE(QelJingleRtpHdrExtRtpHdrextSetSenders(&extension, QEL_JINGLERTPHDREXTRTPHDREXTATTRSSENDERS_responder),
            nullptr);
  EXPECT_EQ(written(), std::string(kJingleRtpHdrExtOpen) + " senders=\"responder\"></rtp-hdrext>");
  QelJingleRtpHdrExtRtpHdrextDestruct(&extension);
}

}  // namespace

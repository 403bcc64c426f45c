// What the RTCP feedback binding does beyond the conformance test: a
// validating reader takes only a positive report interval, and feedback is
// written back as read.
#include "Support/QelTestAllocators.h"
#include "Support/QelWrittenText.h"
#include "Xml/QelXsdParserFlags.h"
#include "Xmpp/Bindings/QelJingleRtpFeedback.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qel::test::CountingAllocator;
using qel::test::Written;

TEST(QelJingleRtpFeedback, TheReportIntervalIsAPositiveNumber) {
  CountingAllocator allocator;
  struct Case {
    const char* value;
    bool read;
  };
  for (const Case c : {Case{"100", true}, Case{"9223372036854775807", true}, Case{"0", false}, Case{"-1", false},
                       Case{"ten", false}, Case{"", false}}) {
    SCOPED_TRACE(c.value);
    const std::string text =
        std::string("<rtcp-fb-trr-int xmlns='urn:xmpp:jingle:apps:rtp:rtcp-fb:0' value='") + c.value + "'/>";
    QelJingleRtpFeedbackRtcpFbTrrInt* interval = QelJingleRtpFeedbackRtcpFbTrrIntCreateFromXmlCStr(
        text.c_str(), QEL_XSDPARSER_Validate | QEL_XSDPARSER_ValidationFatal, allocator);
    EXPECT_EQ(interval != nullptr, c.read);
    if (interval == nullptr) continue;
    EXPECT_EQ(Written([&](QelString* o) { return QelJingleRtpFeedbackRtcpFbTrrIntSerializeElement(interval, 0, o); },
                      allocator),
              std::string("<rtcp-fb-trr-int xmlns=\"urn:xmpp:jingle:apps:rtp:rtcp-fb:0\" value=\"") + c.value +
                  "\"></rtcp-fb-trr-int>");
    QelJingleRtpFeedbackRtcpFbTrrIntDelete(interval);
  }
}

TEST(QelJingleRtpFeedback, FeedbackIsWrittenBackAsRead) {
  CountingAllocator allocator;
  QelJingleRtpFeedbackRtcpFb* feedback = QelJingleRtpFeedbackRtcpFbCreateFromXmlCStr(
      "<rtcp-fb xmlns='urn:xmpp:jingle:apps:rtp:rtcp-fb:0' type='ccm' subtype='fir'>"
      "<parameter name='a'/><parameter name='b' value=''/></rtcp-fb>",
      0, allocator);
  ASSERT_NE(feedback, nullptr);
  EXPECT_EQ(
      Written([&](QelString* o) { return QelJingleRtpFeedbackRtcpFbSerializeElement(feedback, 0, o); }, allocator),
      "<rtcp-fb xmlns=\"urn:xmpp:jingle:apps:rtp:rtcp-fb:0\" type=\"ccm\" subtype=\"fir\">"
      "<parameter name=\"a\"></parameter><parameter name=\"b\" value=\"\"></parameter></rtcp-fb>");
  QelJingleRtpFeedbackRtcpFbDelete(feedback);
}

}  // namespace

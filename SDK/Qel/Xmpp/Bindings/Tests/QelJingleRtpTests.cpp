// What the RTP description binding does beyond the conformance test: the
// one channel of payload types read without a count, attribute and child
// order, the namespaces of the children of other bindings, copies that stay
// apart, and writers that report a cut-short output.
#include "Support/QelTestAllocators.h"
#include "Support/QelWrittenText.h"
#include "Xmpp/Bindings/QelJingleRtp.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qel::test::CountingAllocator;
using qel::test::ExpectCutShortWritesFail;
using qel::test::Written;

const std::string kJingleRtpOpen = "<description xmlns=\"urn:xmpp:jingle:apps:rtp:1\" media=\"audio\">";

// Each text is read as a description and written back.
struct JingleRtpRoundTrip {
  const char* what;
  std::string read;
  std::string written;
};

const JingleRtpRoundTrip kJingleRtpRoundTrips[] = {
    {"a payload type without channels has one",
     "<description xmlns='urn:xmpp:jingle:apps:rtp:1' media='audio'><payload-type id='0' name='PCMU' clockrate='8000'/>"
     "</description>",
     kJingleRtpOpen +
         "<payload-type channels=\"1\" clockrate=\"8000\" id=\"0\" name=\"PCMU\"></payload-type></description>"},
    {"stated channels are kept",
     "<description xmlns='urn:xmpp:jingle:apps:rtp:1' media='audio'><payload-type id='111' name='opus' "
     "clockrate='48000' channels='2' ptime='20' maxptime='60'/></description>",
     kJingleRtpOpen + "<payload-type channels=\"2\" clockrate=\"48000\" id=\"111\" maxptime=\"60\" name=\"opus\" "
                      "ptime=\"20\"></payload-type></description>"},
    {"children in order, feedback in its own namespace",
     "<description xmlns='urn:xmpp:jingle:apps:rtp:1' media='audio' ssrc='1234'>"
     "<payload-type id='96' name='VP8' clockrate='90000'>"
     "<parameter name='x' value='a&amp;b'/>"
     "<rtcp-fb xmlns='urn:xmpp:jingle:apps:rtp:rtcp-fb:0' type='nack' subtype='pli'/>"
     "<rtcp-fb-trr-int xmlns='urn:xmpp:jingle:apps:rtp:rtcp-fb:0' value='100'/></payload-type>"
     "<encryption><crypto crypto-suite='AES_CM_128_HMAC_SHA1_80' key-params='inline:abc' tag='1'/>"
     "<crypto crypto-suite='AES_CM_128_HMAC_SHA1_32' key-params='inline:def' session-params='KDR=1' tag='2'/>"
     "</encryption><bandwidth type='AS'>128&lt;</bandwidth>"
     "<source xmlns='urn:xmpp:jingle:apps:rtp:src-desc:1' name='n' cname='c' content='audio'/>"
     "<rtp-hdrext xmlns='urn:xmpp:jingle:apps:rtp:rtp-hdrext:0' id='1' "
     "uri='urn:ietf:params:rtp-hdrext:ssrc-audio-level'/>"
     "<rtcp-fb xmlns='urn:xmpp:jingle:apps:rtp:rtcp-fb:0' type='transport-cc'/>"
     "<extra xmlns='urn:example'/></description>",
     "<description xmlns=\"urn:xmpp:jingle:apps:rtp:1\" media=\"audio\" ssrc=\"1234\">"
     "<payload-type channels=\"1\" clockrate=\"90000\" id=\"96\" name=\"VP8\">"
     "<parameter name=\"x\" value=\"a&amp;b\"></parameter>"
     "<rtcp-fb xmlns=\"urn:xmpp:jingle:apps:rtp:rtcp-fb:0\" type=\"nack\" subtype=\"pli\"></rtcp-fb>"
     "<rtcp-fb-trr-int xmlns=\"urn:xmpp:jingle:apps:rtp:rtcp-fb:0\" value=\"100\"></rtcp-fb-trr-int></payload-type>"
     "<encryption><crypto crypto-suite=\"AES_CM_128_HMAC_SHA1_80\" key-params=\"inline:abc\" tag=\"1\"></crypto>"
     "<crypto crypto-suite=\"AES_CM_128_HMAC_SHA1_32\" key-params=\"inline:def\" session-params=\"KDR=1\" tag=\"2\">"
     "</crypto></encryption><bandwidth type=\"AS\">128&lt;</bandwidth>"
     "<source xmlns=\"urn:xmpp:jingle:apps:rtp:src-desc:1\" name=\"n\" cname=\"c\" content=\"audio\" dyn=\"true\">"
     "</source>"
     "<rtp-hdrext xmlns=\"urn:xmpp:jingle:apps:rtp:rtp-hdrext:0\" id=\"1\" "
     "uri=\"urn:ietf:params:rtp-hdrext:ssrc-audio-level\" senders=\"both\"></rtp-hdrext>"
     "<rtcp-fb xmlns=\"urn:xmpp:jingle:apps:rtp:rtcp-fb:0\" type=\"transport-cc\"></rtcp-fb>"
     "<extra xmlns=\"urn:example\"></extra></description>"},
    {"children in another order are read and written in order",
     "<description xmlns='urn:xmpp:jingle:apps:rtp:1' media='video'>"
     "<rtcp-fb xmlns='urn:xmpp:jingle:apps:rtp:rtcp-fb:0' type='nack'/><payload-type id='96'/>"
     "<rtp-hdrext xmlns='urn:xmpp:jingle:apps:rtp:rtp-hdrext:0' id='2' uri='u'/><payload-type id='97'/>"
     "</description>",
     "<description xmlns=\"urn:xmpp:jingle:apps:rtp:1\" media=\"video\"><payload-type channels=\"1\" id=\"96\">"
     "</payload-type><payload-type channels=\"1\" id=\"97\"></payload-type>"
     "<rtp-hdrext xmlns=\"urn:xmpp:jingle:apps:rtp:rtp-hdrext:0\" id=\"2\" uri=\"u\" senders=\"both\"></rtp-hdrext>"
     "<rtcp-fb xmlns=\"urn:xmpp:jingle:apps:rtp:rtcp-fb:0\" type=\"nack\"></rtcp-fb></description>"},
    {"an empty encryption keeps both tags",
     "<description xmlns='urn:xmpp:jingle:apps:rtp:1' media='video'><encryption/></description>",
     "<description xmlns=\"urn:xmpp:jingle:apps:rtp:1\" media=\"video\"><encryption></encryption></description>"},
};

TEST(QelJingleRtp, ReadTextIsWrittenBackInOrder) {
  CountingAllocator allocator;
  for (const JingleRtpRoundTrip& c : kJingleRtpRoundTrips) {
    SCOPED_TRACE(c.what);
    QelJingleRtpDescription* description = QelJingleRtpDescriptionCreateFromXmlCStr(c.read.c_str(), 0, allocator);
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(
        Written([&](QelString* o) { return QelJingleRtpDescriptionSerializeElement(description, 0, o); }, allocator),
        c.written);
    QelJingleRtpDescriptionDelete(description);
  }
}

// Built payload types say no more than they were given: no channel count,
// and an id of 0 is still written.
TEST(QelJingleRtp, ABuiltPayloadTypeWritesOnlyWhatItWasGiven) {
  CountingAllocator allocator;
  for (const QelUint8 id : {QelUint8{96}, QelUint8{0}}) {
    QelJingleRtpPayloadElementType payload;
    ASSERT_NE(QelJingleRtpPayloadElementTypeConstruct(&payload, id, allocator), nullptr);
    EXPECT_EQ(Written(
                  [&](QelString* o) {
                    return QelJingleRtpPayloadElementTypeSerializeScoped(&payload, "payload-type", "", "",
                                                                         "urn:xmpp:jingle:apps:rtp:1", 0, o);
                  },
                  allocator),
              "<payload-type id=\"" + std::to_string(id) + "\"></payload-type>");
    QelJingleRtpPayloadElementTypeDestruct(&payload);
  }
}

TEST(QelJingleRtp, ChangingACopyLeavesTheSourceAlone) {
  CountingAllocator allocator;
  QelJingleRtpPayloadElementType source;
  ASSERT_NE(QelJingleRtpPayloadElementTypeConstruct(&source, 8, allocator), nullptr);
  QelJingleRtpPayloadElementType copy;
  QelJingleRtpPayloadElementTypeConstructCopy(&copy, &source);
  EXPECT_TRUE(QelJingleRtpPayloadElementTypeEqual(&copy, &source));
  ASSERT_NE(QelJingleRtpPayloadElementTypeSetChannels(&copy, 2), nullptr);
  EXPECT_FALSE(QelJingleRtpPayloadElementTypeEqual(&copy, &source));
  EXPECT_EQ(QelJingleRtpPayloadElementTypeAttrsGetChannels(QelJingleRtpPayloadElementTypeGetAttrs(&source)), nullptr);
  QelJingleRtpPayloadElementTypeDestruct(&copy);
  QelJingleRtpPayloadElementTypeDestruct(&source);
}

// A description cut short by a full output is reported by its writer and by
// the list writers, so that the session-initiate carrying it is not sent
// truncated.
TEST(QelJingleRtp, AFailedAppendIsReported) {
  CountingAllocator allocator;
  QelJingleRtpDescription* description =
      QelJingleRtpDescriptionCreateFromXmlCStr(kJingleRtpRoundTrips[2].read.c_str(), 0, allocator);
  ASSERT_NE(description, nullptr);
  const std::string whole =
      Written([&](QelString* o) { return QelJingleRtpDescriptionSerializeElement(description, 0, o); }, allocator);
  QelVector_QelJingleRtpDescription list;
  QelVector_QelJingleRtpDescriptionConstructDefault(&list, allocator);
  ASSERT_TRUE(QelVector_QelJingleRtpDescriptionPushBack(&list, description));
  ExpectCutShortWritesFail([&](QelString* o) { return QelJingleRtpDescriptionSerializeElement(description, 0, o); },
                           whole.size(), 7);
  ExpectCutShortWritesFail(
      [&](QelString* o) {
        return QelVector_QelJingleRtpDescriptionSerialize(&list, "description", "", "urn:xmpp:jingle:apps:rtp:1", "", 0,
                                                          o);
      },
      whole.size(), 7);
  QelVector_QelJingleRtpDescriptionDestruct(&list);
  QelJingleRtpDescriptionDelete(description);
}

}  // namespace

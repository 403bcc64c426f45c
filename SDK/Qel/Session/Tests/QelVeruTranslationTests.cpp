#include "Session/QelVeruTranslation.h"

#include "Session/Tests/QelVeruTestDescriptions.h"
#include "Session/Tests/QelVeruTestSupport.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qel::test::CountingAllocator;
using qel::test::Document;
using qel::test::Read;
using qel::test::Written;

class VeruTranslationTest : public ::testing::Test {
 protected:
  // Document text -> description; the description is destroyed by the fixture.
  QelSessionDescription* FromText(const std::string& text) {
    QelVeruCapabilities* capabilities = Read(text, allocator_);
    EXPECT_NE(capabilities, nullptr) << text;
    if (capabilities == nullptr) return nullptr;
    QelSessionDescription* result =
        QelSessionDescriptionConstructFromVeru(&read_, capabilities, transports_.manager(), allocator_);
    QelVeruCapabilitiesDelete(capabilities);
    owned_ = result != nullptr;
    return result;
  }
  std::string ToText(const QelSessionDescription* description) {
    QelVeruCapabilities capabilities;
    EXPECT_NE(QelVeruCapabilitiesConstructFromGeneric(&capabilities, description, allocator_), nullptr);
    std::string text = Written(&capabilities, allocator_);
    QelVeruCapabilitiesDestruct(&capabilities);
    return text;
  }
  void TearDown() override {
    if (owned_) QelSessionDescriptionDestruct(&read_);
  }
  const QelMediaCodec* CodecOf(const QelMediaDescription* media, QelInt payloadType) {
    return QelPayloadTypeListFind(&media->codecByPayloadType, payloadType);
  }

  CountingAllocator allocator_;
  qel::test::TestTransports transports_{allocator_};
  qel::test::VeruErrors errors_;
  QelSessionDescription read_;
  bool owned_ = false;
};

// Description -> capabilities -> description -> capabilities: both documents
// are the same text, and the second description keeps what the first held.
TEST_F(VeruTranslationTest, RichDescriptionReachesAFixedPoint) {
  QelSessionDescription original;
  qel::test::BuildRichDescription(&original, transports_.udp(), allocator_);
  const std::string first = ToText(&original);
  const QelSessionDescription* read = FromText(first);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(ToText(read), first);

  ASSERT_EQ(QelVector_QelMediaDescriptionSize(&read->media), 2u);
  for (QelSizeT i = 0; i < 2; ++i) {
    const QelMediaDescription* was = original.media.begin + i;
    const QelMediaDescription* is = read->media.begin + i;
    SCOPED_TRACE(i);
    EXPECT_EQ(is->id, was->id);
    EXPECT_EQ(is->mediaType, was->mediaType);
    EXPECT_EQ(is->profile, was->profile);
    EXPECT_EQ(is->rtcpMux, was->rtcpMux);
    EXPECT_EQ(is->optional, was->optional);
    EXPECT_EQ(is->iceUfragPresent, was->iceUfragPresent);
    EXPECT_TRUE(QelStringEqual(&is->iceUfrag, &was->iceUfrag));
    EXPECT_TRUE(QelStringEqual(&is->icePassword, &was->icePassword));
    ASSERT_EQ(QelVector_QelPayloadFormatSize(&is->payloadFormats),
              QelVector_QelPayloadFormatSize(&was->payloadFormats));
    for (QelSizeT f = 0; f < QelVector_QelPayloadFormatSize(&was->payloadFormats); ++f) {
      const QelPayloadFormat* a = was->payloadFormats.begin + f;
      const QelPayloadFormat* b = is->payloadFormats.begin + f;
      EXPECT_EQ(b->payloadType, a->payloadType);
      // Name, clock rate, channels and the carried formats.
      EXPECT_TRUE(QelMediaCodecEqual(&b->codec, &a->codec)) << QelStringCStr(&a->codec.object->encodingName);
      EXPECT_TRUE(
          QelVector_QelPair_QelString__QelStringEqual(&b->codec.object->parameters, &a->codec.object->parameters));
      EXPECT_EQ(QelVector_QelMediaFeedbackSize(&b->codec.object->feedback),
                QelVector_QelMediaFeedbackSize(&a->codec.object->feedback));
    }
  }
  const QelMediaDescription* audio = read->media.begin;
  ASSERT_EQ(QelVector_QelMediaExtensionHeaderSize(&audio->extensionHeaders), 4u);
  const QelMediaDirection directions[] = {QEL_MEDIADIRECTION_SendRecv, QEL_MEDIADIRECTION_RecvOnly,
                                          QEL_MEDIADIRECTION_SendOnly, QEL_MEDIADIRECTION_Inactive};
  for (QelSizeT h = 0; h < 4; ++h) {
    EXPECT_EQ(audio->extensionHeaders.begin[h].direction, directions[h]) << h;
    EXPECT_EQ(audio->extensionHeaders.begin[h].id, static_cast<QelInt>(h + 1));
  }
  EXPECT_TRUE(audio->feedbackPresent);
  EXPECT_STREQ(QelStringCStr(&audio->feedback.begin[0].type), "ccm fir");
  EXPECT_EQ(read->bandwidth, 2000000);
  EXPECT_TRUE(read->hasInfos);
  EXPECT_STREQ(QelStringCStr(read->infos.begin), "layout=grid");
  EXPECT_TRUE(read->iceRestartSupported);
  EXPECT_TRUE(read->complete);
  EXPECT_EQ(read->index, -1);
  QelSessionDescriptionDestruct(&original);
}

TEST_F(VeruTranslationTest, CandidatesAndKeysSurviveTheRoundTrip) {
  QelSessionDescription original;
  qel::test::BuildRichDescription(&original, transports_.udp(), allocator_);
  const QelSessionDescription* read = FromText(ToText(&original));
  ASSERT_NE(read, nullptr);
  const QelMediaDescription* was = original.media.begin;
  const QelMediaDescription* is = read->media.begin;

  ASSERT_EQ(QelVector_QelMediaComponentSize(&is->components), 2u);
  EXPECT_EQ(is->components.begin[1].kind, QEL_MEDIACOMPONENTKIND_Rtcp);
  const QelMediaComponent* rtp = is->components.begin;
  ASSERT_NE(rtp->authentication, nullptr);
  EXPECT_STREQ(QelStringCStr(&rtp->authentication->method), "HMAC-SHA1");
  EXPECT_EQ(rtp->authentication->tagLength, 80u);
  EXPECT_FALSE(rtp->authentication->modePresent);
  ASSERT_NE(rtp->encryption, nullptr);
  EXPECT_STREQ(QelStringCStr(&rtp->encryption->mode), "CM");
  EXPECT_EQ(rtp->encryption->keyLength, 128u);
  ASSERT_EQ(QelVector_QelTransportAddressSize(&rtp->addresses), 2u);
  for (QelSizeT a = 0; a < 2; ++a) {
    const QelTransportAddress* before = was->components.begin->addresses.begin + a;
    const QelTransportAddress* after = rtp->addresses.begin + a;
    SCOPED_TRACE(a);
    EXPECT_EQ(after->plugIn, transports_.udp());
    EXPECT_TRUE(QelSocketAddressEqual(&after->socketAddress, &before->socketAddress));
    EXPECT_EQ(after->flags & ~QEL_TRANSPORTADDRESS_HAS_PLUGINDATA,
              before->flags & ~QEL_TRANSPORTADDRESS_HAS_PLUGINDATA);
    EXPECT_EQ(after->connectionMode, before->connectionMode);
    EXPECT_EQ(after->type, before->type);
  }
  EXPECT_EQ(rtp->addresses.begin[0].priority, 2130706431u);
  EXPECT_STREQ(QelStringCStr(&rtp->addresses.begin[0].foundation), "1");
  EXPECT_TRUE(QelTransportAddressGetDefaultCandidate(rtp->addresses.begin));
  EXPECT_EQ(rtp->addresses.begin[1].connectionMode, QEL_TRANSPORTCONNECTIONMODE_Pass);
  EXPECT_TRUE(QelSocketAddressEqual(&rtp->addresses.begin[1].baseAddress, &rtp->addresses.begin[0].socketAddress));

  ASSERT_NE(is->srtp, nullptr);
  ASSERT_EQ(QelVector_QelMasterKeySize(&is->srtp->keys), 2u);
  for (QelSizeT k = 0; k < 2; ++k) {
    const QelMasterKey* before = was->srtp->keys.begin + k;
    const QelMasterKey* after = is->srtp->keys.begin + k;
    SCOPED_TRACE(k);
    EXPECT_EQ(after->keyLength, before->keyLength);
    EXPECT_EQ(after->saltLength, before->saltLength);
    EXPECT_TRUE(QelStringEqual(&after->key, &before->key));
    EXPECT_TRUE(QelStringEqual(&after->salt, &before->salt));
    EXPECT_EQ(after->mkiPresent, before->mkiPresent);
    EXPECT_TRUE(QelStringEqual(&after->mki, &before->mki));
    EXPECT_EQ(after->mkiLength, before->mkiLength);
    EXPECT_EQ(after->lifetime, before->lifetime);
    EXPECT_EQ(after->keyDerivationRate, before->keyDerivationRate);
    EXPECT_EQ(after->windowSizeHint, before->windowSizeHint);
  }
  QelSessionDescriptionDestruct(&original);
}

struct LineTypeCase {
  const char* type;
  bool accepted;
  QelMediaType line;
  QelMediaType formats;
};

TEST_F(VeruTranslationTest, MediaLineTypesGiveTheLineAndFormatTypes) {
  const LineTypeCase cases[] = {
      {"audio", true, QEL_MEDIATYPE_Audio, QEL_MEDIATYPE_Audio},
      {"STREAMING AUDIO", true, QEL_MEDIATYPE_Audio, QEL_MEDIATYPE_Audio},
      {"Video", true, QEL_MEDIATYPE_Video, QEL_MEDIATYPE_Video},
      {"application", true, QEL_MEDIATYPE_Application, QEL_MEDIATYPE_Video},
      {"other", false, QEL_MEDIATYPE_Audio, QEL_MEDIATYPE_Audio},
      {"other2", false, QEL_MEDIATYPE_Audio, QEL_MEDIATYPE_Audio},
      {"streaming video", false, QEL_MEDIATYPE_Audio, QEL_MEDIATYPE_Audio},
  };
  for (const LineTypeCase& c : cases) {
    SCOPED_TRACE(c.type);
    const QelSessionDescription* read =
        FromText(Document(std::string("<connections id=\"4\" type=\"") + c.type +
                          "\" profile=\"AVP\"><receiveMedia id=\"9\" name=\"x\"/></connections>"));
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->hasMedia);
    ASSERT_EQ(QelVector_QelMediaDescriptionSize(&read->media), c.accepted ? 1u : 0u);
    if (c.accepted) {
      EXPECT_EQ(read->media.begin->mediaType, c.line);
      EXPECT_EQ(CodecOf(read->media.begin, 9)->object->mediaType, c.formats);
    }
    TearDown();
    owned_ = false;
  }
}

TEST_F(VeruTranslationTest, RedCarriesTheBoundFormatsInOrder) {
  const QelSessionDescription* read = FromText(
      Document("<connections id=\"1\" type=\"audio\" profile=\"AVPF\">"
               "<receiveMedia id=\"96\" name=\"opus\"><clockRate>48000</clockRate><channels>2</channels></receiveMedia>"
               "<receiveMedia id=\"97\" name=\"G722\" type=\"audio\"><clockRate>8000</clockRate></receiveMedia>"
               "<receiveMedia id=\"63\" name=\"red\"><bindings>96</bindings><bindings>50</bindings>"
               "<bindings>97</bindings></receiveMedia>"
               "</connections>"));
  ASSERT_NE(read, nullptr);
  const QelMediaCodec* red = CodecOf(read->media.begin, 63);
  ASSERT_NE(red, nullptr);
  ASSERT_EQ(QelVector_QelMediaCodecSize(&red->object->subFormats), 2u);
  EXPECT_EQ(red->object->subFormats.begin[0].object, CodecOf(read->media.begin, 96)->object);
  EXPECT_EQ(red->object->subFormats.begin[1].object, CodecOf(read->media.begin, 97)->object);
  EXPECT_EQ(CodecOf(read->media.begin, 96)->object->channels, 2u);
}

TEST_F(VeruTranslationTest, RtxWithoutItsAssociatedFormatIsReported) {
  const QelSessionDescription* read =
      FromText(Document("<connections id=\"1\" type=\"video\" profile=\"AVP\">"
                        "<receiveMedia id=\"99\" name=\"rtx\"><clockRate>90000</clockRate><apt>98</apt></receiveMedia>"
                        "</connections>"));
  ASSERT_NE(read, nullptr);
  EXPECT_TRUE(QelVector_QelMediaCodecIsEmpty(&CodecOf(read->media.begin, 99)->object->subFormats));
  ASSERT_EQ(errors_.messages().size(), 1u);
  EXPECT_EQ(errors_.messages()[0], "No media found for associated PT 98 with media rtx/90000");
}

TEST_F(VeruTranslationTest, FormatsThatCarryThemselvesOrEachOtherCarryNothing) {
  const QelSessionDescription* read =
      FromText(Document("<connections id=\"1\" type=\"audio\" profile=\"AVP\">"
                        "<receiveMedia id=\"1\" name=\"red\"><bindings>1</bindings></receiveMedia>"
                        "<receiveMedia id=\"2\" name=\"red\"><bindings>3</bindings></receiveMedia>"
                        "<receiveMedia id=\"3\" name=\"red\"><bindings>2</bindings></receiveMedia>"
                        "<receiveMedia id=\"4\" name=\"a\"/>"
                        "<receiveMedia id=\"5\" name=\"red\"><bindings>4</bindings></receiveMedia>"
                        "<receiveMedia id=\"6\" name=\"rtx\"><apt>5</apt></receiveMedia>"
                        "<receiveMedia id=\"7\" name=\"rtx\"><apt>6</apt></receiveMedia>"
                        "</connections>"));
  ASSERT_NE(read, nullptr);
  const QelSizeT expected[] = {0, 0, 0, 0, 1, 1, 0};  // 7 would nest three deep
  for (QelInt pt = 1; pt <= 7; ++pt) {
    EXPECT_EQ(QelVector_QelMediaCodecSize(&CodecOf(read->media.begin, pt)->object->subFormats), expected[pt - 1]) << pt;
  }
  EXPECT_EQ(errors_.messages().size(), 4u);
}

TEST_F(VeruTranslationTest, AbsentMembersReadAsTheirDefaults) {
  const QelSessionDescription* read =
      FromText(Document("<connections id=\"1\" type=\"audio\" profile=\"AVPF\">"
                        "<extHeaders><uri>urn:x</uri><id>5</id></extHeaders></connections>"));
  ASSERT_NE(read, nullptr);
  EXPECT_TRUE(read->hasSources);
  EXPECT_TRUE(QelVector_QelSourceDescriptionIsEmpty(&read->sources));
  EXPECT_EQ(read->bandwidth, 0);
  EXPECT_FALSE(read->iceRestartSupported);
  EXPECT_FALSE(read->hasInfos);
  const QelMediaDescription* media = read->media.begin;
  EXPECT_FALSE(media->rtcpMux);
  EXPECT_FALSE(media->iceLite);
  EXPECT_FALSE(media->feedbackPresent);
  EXPECT_EQ(media->profile, QEL_MEDIAPROFILE_Avpf);
  // The reader fills in the schema's default direction.
  EXPECT_EQ(media->extensionHeaders.begin->direction, QEL_MEDIADIRECTION_SendRecv);
  EXPECT_TRUE(media->extensionHeadersEnabled);
}

TEST_F(VeruTranslationTest, HeaderExtensionWithoutDirectionIsInactive) {
  QelVeruRtpExtensionHeader veru;
  ASSERT_NE(QelVeruRtpExtensionHeaderConstructCStr(&veru, "urn:x", 3, allocator_), nullptr);
  QelMediaExtensionHeader header;
  ASSERT_NE(QelMediaExtensionHeaderConstructFromVeru(&header, &veru, allocator_), nullptr);
  EXPECT_EQ(header.direction, QEL_MEDIADIRECTION_Inactive);
  EXPECT_EQ(header.id, 3);
  QelMediaExtensionHeaderDestruct(&header);
  QelVeruRtpExtensionHeaderDestruct(&veru);
}

TEST_F(VeruTranslationTest, WrittenDocumentsLeaveOutWhatIsNotSet) {
  QelSessionDescription description;
  QelSessionDescriptionConstruct(&description, allocator_);
  description.iceRestartSupported = false;
  QelMediaDescription media;
  QelMediaDescriptionConstruct(&media, 3, QEL_MEDIATYPE_Audio, QEL_MEDIAPROFILE_Avp, allocator_);
  QelVector_QelPayloadFormat formats;
  QelVector_QelPayloadFormatConstructDefault(&formats, allocator_);
  QelMediaCodec plain = qel::test::Codec("PCMU", QEL_MEDIATYPE_Audio, 0, 1, allocator_);
  qel::test::AddFormat(&formats, 0, &plain);
  QelMediaDescriptionSetPayloadFormats(&media, &formats);
  QelVector_QelPayloadFormatDestruct(&formats);
  media.rtcpMux = 0;
  QelVector_QelMediaDescriptionPushBack(&description.media, &media);
  QelMediaDescriptionDestruct(&media);
  description.hasMedia = true;

  const std::string text = ToText(&description);
  EXPECT_EQ(text.find("clockRate"), std::string::npos) << text;
  EXPECT_EQ(text.find("channels"), std::string::npos) << text;
  EXPECT_EQ(text.find("iceRestartSupported"), std::string::npos) << text;
  EXPECT_EQ(text.find("rtcpMux"), std::string::npos) << text;
  EXPECT_NE(text.find("<bandwidth>0</bandwidth>"), std::string::npos) << text;
  const QelSessionDescription* read = FromText(text);
  ASSERT_NE(read, nullptr);
  EXPECT_FALSE(read->iceRestartSupported);
  QelSessionDescriptionDestruct(&description);
}

TEST_F(VeruTranslationTest, RedWithAnUnboundFormatWritesTheBindingsItHas) {
  QelMediaDescription media;
  QelMediaDescriptionConstruct(&media, 1, QEL_MEDIATYPE_Audio, QEL_MEDIAPROFILE_Avp, allocator_);
  QelMediaCodec opus = qel::test::Codec("opus", QEL_MEDIATYPE_Audio, 48000, 2, allocator_);
  QelMediaCodec lost = qel::test::Codec("lost", QEL_MEDIATYPE_Audio, 8000, 1, allocator_);
  QelMediaCodec red = qel::test::Codec("RED", QEL_MEDIATYPE_Audio, 48000, 2, allocator_);
  QelVector_QelMediaCodecPushBack(&red.object->subFormats, &lost);
  QelVector_QelMediaCodecPushBack(&red.object->subFormats, &opus);
  QelVector_QelPayloadFormat formats;
  QelVector_QelPayloadFormatConstructDefault(&formats, allocator_);
  qel::test::AddFormat(&formats, 100, &opus);
  qel::test::AddFormat(&formats, 101, &red);
  QelMediaCodecDestruct(&lost);
  QelMediaDescriptionSetPayloadFormats(&media, &formats);
  QelVector_QelPayloadFormatDestruct(&formats);

  QelVeruMedia veru;
  ASSERT_NE(QelVeruMediaConstructFromGeneric(&veru, &media.payloadFormats.begin[1].codec, &media, 101, allocator_),
            nullptr);
  const QelVector_QelUint* bindings = QelVeruMediaContentGetBindings(QelVeruMediaGetContent(&veru));
  ASSERT_NE(bindings, nullptr);
  ASSERT_EQ(QelVector_QelUintSize(bindings), 1u);
  EXPECT_EQ(bindings->begin[0], 100u);
  ASSERT_EQ(errors_.messages().size(), 1u);
  EXPECT_EQ(errors_.messages()[0], "Binding not found: lost");
  QelVeruMediaDestruct(&veru);
  QelMediaDescriptionDestruct(&media);
}

TEST_F(VeruTranslationTest, UnknownFormatTypesAreLeftOut) {
  const QelSessionDescription* read = FromText(
      Document("<connections id=\"1\" type=\"video\" profile=\"AVP\">"
               "<receiveMedia id=\"1\" name=\"a\" type=\"text\"/><receiveMedia id=\"2\" name=\"b\" type=\"smell\"/>"
               "<receiveMedia id=\"3\" name=\"c\" type=\"AUDIO\"/></connections>"));
  ASSERT_NE(read, nullptr);
  ASSERT_EQ(QelVector_QelPayloadFormatSize(&read->media.begin->payloadFormats), 2u);
  EXPECT_EQ(CodecOf(read->media.begin, 1)->object->mediaType, QEL_MEDIATYPE_Text);
  EXPECT_EQ(CodecOf(read->media.begin, 3)->object->mediaType, QEL_MEDIATYPE_Audio);
}

TEST_F(VeruTranslationTest, TranslationsLeaveNothingBehindWhenMemoryFails) {
  QelSessionDescription original;
  qel::test::BuildRichDescription(&original, transports_.udp(), allocator_);
  const std::string text = ToText(&original);
  QelSessionDescriptionDestruct(&original);
  QelVeruCapabilities* capabilities = Read(text, allocator_);
  ASSERT_NE(capabilities, nullptr);
  const std::size_t reads = qel::test::ForEachRefusal([&](qel::test::RefusingAllocator& allocator) {
    QelSessionDescription read;
    if (QelSessionDescriptionConstructFromVeru(&read, capabilities, transports_.manager(), allocator) != nullptr)
      QelSessionDescriptionDestruct(&read);
  });
  EXPECT_GT(reads, 50u);
  QelSessionDescription source;
  QelSessionDescriptionConstructFromVeru(&source, capabilities, transports_.manager(), allocator_);
  const std::size_t writes = qel::test::ForEachRefusal([&](qel::test::RefusingAllocator& allocator) {
    QelVeruCapabilities written;
    if (QelVeruCapabilitiesConstructFromGeneric(&written, &source, allocator) != nullptr)
      QelVeruCapabilitiesDestruct(&written);
  });
  EXPECT_GT(writes, 50u);
  QelSessionDescriptionDestruct(&source);
  QelVeruCapabilitiesDelete(capabilities);
}

}  // namespace

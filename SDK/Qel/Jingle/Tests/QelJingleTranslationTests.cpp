// Whole media lines between contents and session descriptions, from the
// XEP-0167/0176/0293/0294/0339 examples: names kept and echoed, contents
// numbered by position, carried formats without loops.
#include "Jingle/QelJingleTranslation.h"
#include "Jingle/Tests/QelJingleTestTransports.h"
#include "Support/QelTestAllocators.h"
#include "Support/QelWrittenText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qel::test::CountingAllocator;
using qel::test::JingleTestTransports;
using qel::test::Written;

const std::string kTranslationTransport =
    "<transport xmlns='urn:xmpp:jingle:transports:ice-udp:1' pwd='asd88fgpdd777uzjYhagZg' ufrag='8hhy'>"
    "<candidate component='1' foundation='1' generation='0' id='el0747fg11' ip='10.0.1.1' network='1' port='8998' "
    "priority='2130706431' protocol='udp' type='host'/>"
    "<candidate component='1' foundation='2' generation='0' id='y3s2b30v3r' ip='192.0.2.3' network='1' port='45664' "
    "priority='1694498815' protocol='udp' rel-addr='10.0.1.1' rel-port='8998' type='srflx'/>"
    "<candidate component='2' foundation='1' generation='0' id='x3' ip='10.0.1.1' network='1' port='8999' "
    "priority='2130706430' protocol='udp' type='host'/>"
    "<candidate component='3' foundation='1' generation='0' id='x4' ip='10.0.1.1' network='1' port='9000' "
    "priority='2130706429' protocol='udp' type='host'/></transport>";

// XEP-0167's audio offer, with a key of its own (the XEP's asks for key
// derivation, which is refused) and XEP-0293/0294 feedback and extensions.
const std::string kTranslationVoice =
    "<content creator='initiator' name='voice'><description xmlns='urn:xmpp:jingle:apps:rtp:1' media='audio'>"
    "<payload-type id='96' name='speex' clockrate='16000'/>"
    "<payload-type id='97' name='speex' clockrate='8000'/>"
    "<payload-type id='18' name='G729'/>"
    "<payload-type id='103' name='L16' clockrate='16000' channels='2'>"
    "<parameter name='ptime' value='20'/>"
    "<rtcp-fb xmlns='urn:xmpp:jingle:apps:rtp:rtcp-fb:0' type='nack' subtype='pli'/></payload-type>"
    "<encryption><crypto crypto-suite='AES_CM_128_HMAC_SHA1_80' "
    "key-params='inline:WVNfX19zZW1jdGwgKCkgewkyMjA7fQp9CnVubGVz|2^20|1:32' tag='1'/></encryption>"
    "<rtp-hdrext xmlns='urn:xmpp:jingle:apps:rtp:rtp-hdrext:0' id='1' uri='urn:ietf:params:rtp-hdrext:toffset'/>"
    "<rtp-hdrext xmlns='urn:xmpp:jingle:apps:rtp:rtp-hdrext:0' id='2' "
    "uri='urn:ietf:params:rtp-hdrext:ssrc-audio-level' senders='initiator'/>"
    "<rtcp-fb xmlns='urn:xmpp:jingle:apps:rtp:rtcp-fb:0' type='ccm' subtype='fir'/>"
    "<source xmlns='urn:xmpp:jingle:apps:rtp:src-desc:1' name='mic' cname='romeo' content='interactive audio'>"
    "<ssrc id='1656081975'/></source></description>" +
    kTranslationTransport + "</content>";

// A video content whose carried formats name themselves, each other and a
// later one.
const std::string kTranslationVideo =
    "<content creator='initiator' name='webcam'><description xmlns='urn:xmpp:jingle:apps:rtp:1' media='video'>"
    "<payload-type id='100' name='VP8' clockrate='90000'/>"
    "<payload-type id='101' name='rtx' clockrate='90000'><parameter name='apt' value='100'/></payload-type>"
    "<payload-type id='102' name='rtx' clockrate='90000'><parameter name='apt' value='102'/></payload-type>"
    "<payload-type id='103' name='red' clockrate='90000'><parameter name='bindings' value='104/100/x'/></payload-type>"
    "<payload-type id='104' name='ulpfec' clockrate='90000'/>"
    "<payload-type id='105' name='rtx' clockrate='90000'><parameter name='apt' value='106'/></payload-type>"
    "<payload-type id='106' name='rtx' clockrate='90000'><parameter name='apt' value='105'/></payload-type>"
    "</description><transport xmlns='urn:xmpp:jingle:transports:ice-udp:1' ufrag='v1' pwd='vvvvvvvvvvvvvvvvvvvvvv' "
    "/></content>";

// A jingle element read from text, for the contents it holds.
class TranslationDocument {
 public:
  TranslationDocument(const std::string& contents, QelAllocator* allocator) {
    const std::string text =
        "<jingle xmlns='urn:xmpp:jingle:1' action='session-initiate' initiator='romeo@montague.lit/orchard' "
        "sid='a73sjjvkla37jfea'>" +
        contents + "</jingle>";
    jingle_ = QelJingleCreateFromXml(text.c_str(), allocator);
    EXPECT_NE(jingle_, nullptr) << text;
  }
  ~TranslationDocument() {
    if (jingle_ != nullptr) QelJingleDelete(jingle_);
  }
  TranslationDocument(const TranslationDocument&) = delete;
  TranslationDocument& operator=(const TranslationDocument&) = delete;

  const QelVector_QelJingleContent* contents() const {
    return jingle_ != nullptr ? QelJingleSequenceGetContent(QelJingleGetSequence(jingle_)) : nullptr;
  }

 private:
  QelJingle* jingle_ = nullptr;
};

// Reads the contents into a session description with their names.
struct TranslationRead {
  TranslationRead(const std::string& contents, QelAllocator* allocator)
      : document(contents, allocator), transports(allocator) {
    QelVector_QelStringConstructDefault(&names, allocator);
    read = QelSessionDescriptionConstructFromJingle(&session, document.contents(), &names, transports.manager(), false,
                                                    allocator) != nullptr;
    EXPECT_TRUE(read);
  }
  ~TranslationRead() {
    if (read) QelSessionDescriptionDestruct(&session);
    QelVector_QelStringDestruct(&names);
  }
  TranslationRead(const TranslationRead&) = delete;
  TranslationRead& operator=(const TranslationRead&) = delete;

  std::string Written(QelAllocator* allocator) {
    QelVector_QelJingleContent contents;
    if (QelVector_QelJingleContentConstructFromGeneric(&contents, &session, &names, allocator) == nullptr) return "";
    QelJingle jingle;
    QelJingleConstructDefault(&jingle, allocator);
    QelJingleSetContent(&jingle, &contents);
    const std::string text =
        qel::test::Written([&](QelString* out) { return QelJingleSerializeElement(&jingle, 0, out); }, allocator);
    QelJingleDestruct(&jingle);
    QelVector_QelJingleContentDestruct(&contents);
    return text;
  }

  TranslationDocument document;
  JingleTestTransports transports;
  QelSessionDescription session;
  QelVector_QelString names;
  bool read = false;
};

const QelPayloadFormat* TranslationFormat(const QelMediaDescription* media, QelInt payloadType) {
  for (const QelPayloadFormat* format = media->payloadFormats.begin; format != media->payloadFormats.end; ++format) {
    if (format->payloadType == payloadType) return format;
  }
  return nullptr;
}

TEST(JingleTranslation, ReadsTheXepAudioOfferWholly) {
  CountingAllocator allocator;
  TranslationRead read(kTranslationVoice, allocator);
  ASSERT_TRUE(read.read);
  ASSERT_EQ(QelVector_QelMediaDescriptionSize(&read.session.media), 1u);
  const QelMediaDescription& media = read.session.media.begin[0];
  EXPECT_EQ(media.id, 0);
  EXPECT_EQ(media.mediaType, QEL_MEDIATYPE_Audio);
  EXPECT_STREQ(QelStringCStr(&read.names.begin[0]), "voice");
  EXPECT_STREQ(QelMediaDescriptionGetIceUfrag(&media), "8hhy");
  ASSERT_EQ(QelVector_QelPayloadFormatSize(&media.payloadFormats), 4u);
  const QelPayloadFormat* l16 = TranslationFormat(&media, 103);
  ASSERT_NE(l16, nullptr);
  EXPECT_EQ(l16->codec.object->clockRate, 16000u);
  EXPECT_EQ(l16->codec.object->channels, 2u);
  ASSERT_EQ(QelVector_QelMediaFeedbackSize(&l16->codec.object->feedback), 1u);
  EXPECT_STREQ(QelStringCStr(&l16->codec.object->feedback.begin[0].type), "nack pli");
  ASSERT_EQ(QelVector_QelMediaFeedbackSize(&media.feedback), 1u);
  EXPECT_STREQ(QelStringCStr(&media.feedback.begin[0].type), "ccm fir");
  ASSERT_EQ(QelVector_QelMediaExtensionHeaderSize(&media.extensionHeaders), 2u);
  // XEP-0294's default for an absent senders.
  EXPECT_EQ(media.extensionHeaders.begin[0].direction, QEL_MEDIADIRECTION_SendRecv);
  EXPECT_EQ(media.extensionHeaders.begin[1].direction, QEL_MEDIADIRECTION_SendOnly);
  // Component 3 is ignored; without rtcp-mux component 1 feeds RTP only.
  ASSERT_EQ(QelVector_QelMediaComponentSize(&media.components), 2u);
  EXPECT_EQ(QelVector_QelTransportAddressSize(&media.components.begin[0].addresses), 2u);
  EXPECT_EQ(QelVector_QelTransportAddressSize(&media.components.begin[1].addresses), 1u);
  ASSERT_NE(media.srtp, nullptr);
  EXPECT_EQ(QelVector_QelMasterKeySize(&media.srtp->keys), 1u);
  ASSERT_EQ(QelVector_QelSourceDescriptionSize(&read.session.sources), 1u);
  EXPECT_EQ(read.session.sources.begin[0].ssrcs.begin[0].ssrc, 1656081975u);
  EXPECT_EQ(read.session.index, -1);
  EXPECT_TRUE(read.session.complete);
}

TEST(JingleTranslation, ContentsAreNumberedByPositionAndTheirNamesEchoed) {
  CountingAllocator allocator;
  TranslationRead read(kTranslationVoice + kTranslationVideo, allocator);
  ASSERT_TRUE(read.read);
  ASSERT_EQ(QelVector_QelMediaDescriptionSize(&read.session.media), 2u);
  EXPECT_EQ(read.session.media.begin[0].id, 0);
  EXPECT_EQ(read.session.media.begin[1].id, 1);
  EXPECT_EQ(read.session.media.begin[1].mediaType, QEL_MEDIATYPE_Video);
  const std::string written = read.Written(allocator);
  const std::size_t webcam = written.find("name=\"webcam\"");
  const std::size_t voice = written.find("name=\"voice\"");
  ASSERT_NE(webcam, std::string::npos) << written;
  ASSERT_NE(voice, std::string::npos) << written;
  EXPECT_LT(webcam, voice) << written;
  for (const char* expected :
       {"<rtcp-fb xmlns=\"urn:xmpp:jingle:apps:rtp:rtcp-fb:0\" type=\"nack\" subtype=\"pli\"",
        "<rtcp-fb xmlns=\"urn:xmpp:jingle:apps:rtp:rtcp-fb:0\" type=\"ccm\" subtype=\"fir\"",
        "id=\"2\" uri=\"urn:ietf:params:rtp-hdrext:ssrc-audio-level\" senders=\"initiator\"",
        "<parameter name=\"apt\" value=\"100\"", "<parameter name=\"bindings\" value=\"104/100\"",
        "crypto-suite=\"AES_CM_128_HMAC_SHA1_80\"", "protocol=\"udp\"", "ufrag=\"8hhy\"",
        "content=\"interactive audio\""})
    EXPECT_NE(written.find(expected), std::string::npos) << expected << " in " << written;
}

TEST(JingleTranslation, CarriedFormatsNeverNameThemselvesOrLoop) {
  CountingAllocator allocator;
  TranslationRead read(kTranslationVideo, allocator);
  ASSERT_TRUE(read.read);
  ASSERT_EQ(QelVector_QelMediaDescriptionSize(&read.session.media), 1u);
  const QelMediaDescription& media = read.session.media.begin[0];
  struct {
    QelInt payloadType;
    std::size_t carried;
  } const cases[] = {{100, 0}, {101, 1}, {102, 0}, {103, 2}, {104, 0}, {105, 0}, {106, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.payloadType);
    const QelPayloadFormat* format = TranslationFormat(&media, c.payloadType);
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(QelVector_QelMediaCodecSize(&format->codec.object->subFormats), c.carried);
  }
  // The comparison that walks carried formats ends.
  EXPECT_TRUE(QelMediaCodecEqual(&TranslationFormat(&media, 105)->codec, &TranslationFormat(&media, 105)->codec));
}

struct GenerationCase {
  const char* what;
  bool audio;
  bool video;
  bool application;
  bool sources;
  const char* first;  // name of the first content, null for no list
};

TEST(JingleTranslation, WritesVideoThenAudioAndSourcesOnlyContents) {
  const GenerationCase cases[] = {
      {"audio and video", true, true, false, false, "video"},
      {"sources only", false, false, false, true, "video"},
      {"nothing", false, false, false, false, nullptr},
      {"application only", false, false, true, false, nullptr},
  };
  for (const GenerationCase& c : cases) {
    SCOPED_TRACE(c.what);
    CountingAllocator allocator;
    QelSessionDescription session;
    QelSessionDescriptionConstruct(&session, allocator);
    auto addMedia = [&](QelInt id, QelMediaType type) {
      QelMediaDescription media;
      QelMediaDescriptionConstruct(&media, id, type, QEL_MEDIAPROFILE_Avpf, allocator);
      QelVector_QelMediaDescriptionPushBack(&session.media, &media);
      QelMediaDescriptionDestruct(&media);
      session.hasMedia = true;
    };
    if (c.audio) addMedia(0, QEL_MEDIATYPE_Audio);
    if (c.video) addMedia(1, QEL_MEDIATYPE_Video);
    if (c.application) addMedia(2, QEL_MEDIATYPE_Application);
    if (c.sources) {
      for (QelSourceType type : {QEL_SOURCETYPE_InteractiveVideo, QEL_SOURCETYPE_InteractiveAudio}) {
        QelString id;
        QelStringConstructCStr(&id, type == QEL_SOURCETYPE_InteractiveAudio ? "mic" : "cam", allocator);
        QelSourceDescription source;
        QelSourceDescriptionConstruct(&source, type, &id, allocator);
        QelVector_QelSourceDescriptionPushBack(&session.sources, &source);
        QelSourceDescriptionDestruct(&source);
        QelStringDestruct(&id);
      }
      session.hasSources = true;
    }
    QelVector_QelJingleContent contents;
    const bool built =
        QelVector_QelJingleContentConstructFromGeneric(&contents, &session, nullptr, allocator) != nullptr;
    ASSERT_EQ(built, c.first != nullptr);
    if (built) {
      ASSERT_EQ(QelVector_QelJingleContentSize(&contents), 2u);
      const QelJingleContentAttrs* attrs = QelJingleContentGetAttrs(&contents.begin[0]);
      EXPECT_STREQ(QelStringCStr(QelJingleContentAttrsGetName(attrs)), c.first);
      QelVector_QelJingleContentDestruct(&contents);
    }
    QelSessionDescriptionDestruct(&session);
  }
}

}  // namespace

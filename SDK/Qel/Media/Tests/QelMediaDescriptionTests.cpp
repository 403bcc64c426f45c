// Media descriptions: initial state, the three views of the payload formats
// kept together, lookups, the text form, copies, and every refused
// allocation undone.
#include "Media/QelMediaDescription.h"
#include "Media/Tests/QelMediaTestAddresses.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using qel::test::CountingAllocator;
using qel::test::ForEachRefusal;

// A codec handle destroyed with its scope.
class MediaDescriptionCodec {
 public:
  MediaDescriptionCodec(QelAllocator* allocator, QelMediaType type, const char* name, QelUint clockRate,
                        std::vector<const MediaDescriptionCodec*> subFormats = {}) {
    EXPECT_NE(nullptr, QelMediaCodecCreate(&codec_, type, name, allocator));
    codec_.object->clockRate = clockRate;
    for (const MediaDescriptionCodec* sub : subFormats)
      EXPECT_TRUE(QelVector_QelMediaCodecPushBack(&codec_.object->subFormats, sub->get()));
  }
  MediaDescriptionCodec(const MediaDescriptionCodec&) = delete;
  MediaDescriptionCodec& operator=(const MediaDescriptionCodec&) = delete;
  ~MediaDescriptionCodec() { QelMediaCodecDestruct(&codec_); }
  const QelMediaCodec* get() const { return &codec_; }

 private:
  QelMediaCodec codec_{};
};

class MediaDescriptionCodecList {
 public:
  MediaDescriptionCodecList(QelAllocator* allocator, std::vector<const MediaDescriptionCodec*> codecs = {}) {
    QelVector_QelMediaCodecConstructDefault(&list_, allocator);
    for (const MediaDescriptionCodec* codec : codecs)
      EXPECT_TRUE(QelVector_QelMediaCodecPushBack(&list_, codec->get()));
  }
  ~MediaDescriptionCodecList() { QelVector_QelMediaCodecDestruct(&list_); }
  QelVector_QelMediaCodec* get() { return &list_; }
  std::vector<const QelMediaCodecImpl*> Bodies() const {
    std::vector<const QelMediaCodecImpl*> bodies;
    for (const QelMediaCodec* codec = list_.begin; codec != list_.end; ++codec) bodies.push_back(codec->object);
    return bodies;
  }

 private:
  QelVector_QelMediaCodec list_;
};

class Description {
 public:
  explicit Description(QelAllocator* allocator, QelMediaType type = QEL_MEDIATYPE_Video)
      : constructed_(QelMediaDescriptionConstruct(&description_, 0, type, QEL_MEDIAPROFILE_Avpf, allocator) !=
                     nullptr) {}
  Description(const Description&) = delete;
  Description& operator=(const Description&) = delete;
  ~Description() {
    if (constructed_) QelMediaDescriptionDestruct(&description_);
  }
  // False only when the allocator refused the construction.
  bool constructed() const { return constructed_; }
  QelMediaDescription* get() {
    EXPECT_TRUE(constructed_);
    return &description_;
  }
  std::string Text() {
    QelString text;
    QelStringConstructDefault(&text, description_.allocator);
    EXPECT_TRUE(QelMediaDescriptionAppendPayloadFormatsToString(&description_, &text));
    std::string result = QelStringCStr(&text);
    QelStringDestruct(&text);
    return result;
  }
  // The payload type bound to each listed codec and back, as the maps say.
  void ExpectMapsFollowList() {
    EXPECT_EQ(QelVector_QelPayloadFormatSize(&description_.payloadFormats),
              QelUnordered_QelInt__QelMediaCodecSize(&description_.codecByPayloadType));
    EXPECT_EQ(QelVector_QelPayloadFormatSize(&description_.payloadFormats),
              QelUnordered_QelMediaCodec__QelIntSize(&description_.payloadTypeByCodec));
    for (const QelPayloadFormat* entry = description_.payloadFormats.begin; entry != description_.payloadFormats.end;
         ++entry) {
      const QelMediaCodec* codec = QelPayloadTypeListFind(&description_.codecByPayloadType, entry->payloadType);
      ASSERT_NE(nullptr, codec);
      EXPECT_TRUE(QelMediaCodecEqual(&entry->codec, codec));
      const QelInt* payloadType = QelMediaDescriptionFindPayloadType(&description_.payloadTypeByCodec, codec);
      ASSERT_NE(nullptr, payloadType);
      EXPECT_EQ(entry->payloadType, *payloadType);
    }
  }

 private:
  QelMediaDescription description_{};
  bool constructed_;
};

class FormatList {
 public:
  FormatList(QelAllocator* allocator, std::vector<std::pair<QelInt, const MediaDescriptionCodec*>> entries) {
    QelVector_QelPayloadFormatConstructDefault(&list_, allocator);
    for (const auto& [payloadType, codec] : entries) {
      const QelPayloadFormat entry{payloadType, *codec->get()};
      EXPECT_TRUE(QelVector_QelPayloadFormatPushBack(&list_, &entry));
    }
  }
  ~FormatList() { QelVector_QelPayloadFormatDestruct(&list_); }
  const QelVector_QelPayloadFormat* get() const { return &list_; }

 private:
  QelVector_QelPayloadFormat list_;
};

bool Empty(QelMediaDescription* description) {
  return QelVector_QelPayloadFormatIsEmpty(&description->payloadFormats) &&
         QelUnordered_QelInt__QelMediaCodecIsEmpty(&description->codecByPayloadType) &&
         QelUnordered_QelMediaCodec__QelIntIsEmpty(&description->payloadTypeByCodec) && !description->payloadFormatsSet;
}

TEST(MediaDescription, StartsWithOnlyExtensionHeadersAndRtcpMuxEnabled) {
  CountingAllocator allocator;
  Description description(allocator);
  const QelMediaDescription* d = description.get();
  EXPECT_TRUE(QelMediaDescriptionGetExtensionHeadersEnabled(d));
  EXPECT_TRUE(QelMediaDescriptionGetRtcpMux(d));
  for (QelUint8 flag : {d->iceLite, d->optional, d->noBandwidthFeedback, d->rtcpMuxRequired, d->extensionHeadersPresent,
                        d->feedbackPresent, d->payloadFormatsSet, d->iceUfragPresent, d->icePasswordPresent}) {
    EXPECT_EQ(0, flag);
  }
  EXPECT_EQ(nullptr, d->srtp);
  EXPECT_EQ(nullptr, QelMediaDescriptionGetIceUfrag(d));
  EXPECT_EQ(nullptr, QelMediaDescriptionGetFeedback(d));
  EXPECT_EQ(nullptr, QelMediaDescriptionGetExtensionHeaders(d));
  EXPECT_FALSE(QelMediaDescriptionHasPayloadFormats(d));
  EXPECT_STREQ("video", QelMediaDescriptionGetMediaTypeName(d));
  EXPECT_EQ("[none]", description.Text());
}

TEST(MediaDescription, NumbersCodecsFromOne) {
  CountingAllocator allocator;
  MediaDescriptionCodec h264(allocator, QEL_MEDIATYPE_Video, "H264", 90000);
  MediaDescriptionCodec ulpfec(allocator, QEL_MEDIATYPE_Video, "ulpfec", 90000);
  MediaDescriptionCodec opus(allocator, QEL_MEDIATYPE_Audio, "opus", 48000);
  MediaDescriptionCodec opusUpper(allocator, QEL_MEDIATYPE_Audio, "OPUS", 48000);
  struct Case {
    std::vector<const MediaDescriptionCodec*> codecs;
    bool numbered;
    std::string text;
  };
  const Case cases[] = {
      {{&h264, &ulpfec}, true, "1: H264/90000/1; 2: ulpfec/90000/1"},
      {{&opus, &opusUpper}, false, "[none]"},
      {{&h264, &opus, &h264}, false, "[none]"},
      {{}, true, "[none]"},
  };
  for (const Case& c : cases) {
    Description description(allocator);
    MediaDescriptionCodecList codecs(allocator, c.codecs);
    EXPECT_EQ(c.numbered, QelMediaDescriptionSetPayloadFormatsFromCodecs(description.get(), codecs.get()));
    EXPECT_EQ(c.text, description.Text());
    EXPECT_EQ(c.numbered, description.get()->payloadFormatsSet != 0);
    description.ExpectMapsFollowList();
    if (c.numbered) {
      EXPECT_TRUE(QelMediaDescriptionPayloadFormatsMatch(description.get(), codecs.get()));
    }
  }
}

TEST(MediaDescription, RebuildMapsTheFirstEntryOfEachPayloadType) {
  CountingAllocator allocator;
  MediaDescriptionCodec a(allocator, QEL_MEDIATYPE_Video, "VP8", 90000);
  MediaDescriptionCodec b(allocator, QEL_MEDIATYPE_Video, "VP9", 90000);
  Description description(allocator);
  FormatList formats(allocator, {{96, &a}, {96, &b}, {97, &a}});
  ASSERT_TRUE(QelMediaDescriptionSetPayloadFormats(description.get(), formats.get()));
  QelMediaDescription* d = description.get();
  EXPECT_EQ(3u, QelVector_QelPayloadFormatSize(&d->payloadFormats));
  EXPECT_EQ(2u, QelUnordered_QelInt__QelMediaCodecSize(&d->codecByPayloadType));
  EXPECT_EQ(a.get()->object, QelPayloadTypeListFind(&d->codecByPayloadType, 96)->object);
  EXPECT_EQ(a.get()->object, QelPayloadTypeListFind(&d->codecByPayloadType, 97)->object);
  EXPECT_EQ(1u, QelUnordered_QelMediaCodec__QelIntSize(&d->payloadTypeByCodec));
  EXPECT_EQ(nullptr, QelMediaDescriptionFindPayloadType(&d->payloadTypeByCodec, b.get()));
  EXPECT_EQ(96, *QelMediaDescriptionFindPayloadType(&d->payloadTypeByCodec, a.get()));
  EXPECT_EQ("96: VP8/90000/1; 96: VP9/90000/1; 97: VP8/90000/1", description.Text());
  EXPECT_TRUE(d->payloadFormatsSet);
  QelMediaDescriptionClearPayloadFormats(d);
  EXPECT_TRUE(Empty(d));
}

TEST(MediaDescription, FindsPayloadTypesOfEqualCodecsFromElsewhere) {
  CountingAllocator allocator;
  MediaDescriptionCodec ulpfec(allocator, QEL_MEDIATYPE_Video, "ulpfec", 90000);
  MediaDescriptionCodec red(allocator, QEL_MEDIATYPE_Video, "red", 90000, {&ulpfec});
  MediaDescriptionCodec otherUlpfec(allocator, QEL_MEDIATYPE_Video, "ULPFEC", 90000);
  MediaDescriptionCodec otherRed(allocator, QEL_MEDIATYPE_Video, "RED", 90000, {&otherUlpfec});
  MediaDescriptionCodec unbound(allocator, QEL_MEDIATYPE_Video, "H264", 90000);
  Description description(allocator);
  FormatList formats(allocator, {{0, &unbound}, {100, &red}, {101, &ulpfec}});
  ASSERT_TRUE(QelMediaDescriptionSetPayloadFormats(description.get(), formats.get()));
  QelMediaDescription* d = description.get();
  struct Case {
    const MediaDescriptionCodec* codec;
    QelInt payloadType;
  };
  for (const Case& c : {Case{&otherRed, 100}, Case{&otherUlpfec, 101}, Case{&unbound, 0}}) {
    const QelInt* found = QelMediaDescriptionFindPayloadType(&d->payloadTypeByCodec, c.codec->get());
    ASSERT_NE(nullptr, found);
    EXPECT_EQ(c.payloadType, *found);
    EXPECT_EQ(c.payloadType, QelPayloadTypeListFindPayloadType(&d->codecByPayloadType, c.codec->get()));
  }
  QelMediaDescriptionClearPayloadFormats(d);
  EXPECT_EQ(255, QelPayloadTypeListFindPayloadType(&d->codecByPayloadType, unbound.get()));
}

TEST(MediaDescription, AddCodecTakesTheLowestFreePayloadType) {
  CountingAllocator allocator;
  MediaDescriptionCodec pcmu(allocator, QEL_MEDIATYPE_Audio, "PCMU", 8000);
  MediaDescriptionCodec pcma(allocator, QEL_MEDIATYPE_Audio, "PCMA", 8000);
  MediaDescriptionCodec opus(allocator, QEL_MEDIATYPE_Audio, "opus", 48000);
  MediaDescriptionCodec g722(allocator, QEL_MEDIATYPE_Audio, "G722", 8000);
  Description description(allocator, QEL_MEDIATYPE_Audio);
  FormatList formats(allocator, {{0, &pcmu}, {1, &pcma}, {3, &g722}});
  ASSERT_TRUE(QelMediaDescriptionSetPayloadFormats(description.get(), formats.get()));
  ASSERT_TRUE(QelMediaDescriptionAddCodec(description.get(), opus.get()));
  EXPECT_EQ("0: PCMU/8000/1; 1: PCMA/8000/1; 3: G722/8000/1; 2: opus/48000/1", description.Text());
  EXPECT_FALSE(QelMediaDescriptionAddCodec(description.get(), pcma.get()));
  EXPECT_EQ("0: PCMU/8000/1; 1: PCMA/8000/1; 3: G722/8000/1; 2: opus/48000/1", description.Text());
  description.ExpectMapsFollowList();
}

TEST(MediaDescription, AddCodecRefusesWhenEveryPayloadTypeIsTaken) {
  CountingAllocator allocator;
  MediaDescriptionCodec filler(allocator, QEL_MEDIATYPE_Video, "filler", 90000);
  MediaDescriptionCodec vp8(allocator, QEL_MEDIATYPE_Video, "VP8", 90000);
  Description description(allocator);
  std::vector<std::pair<QelInt, const MediaDescriptionCodec*>> entries;
  for (QelInt payloadType = 0; payloadType <= 127; ++payloadType) entries.emplace_back(payloadType, &filler);
  FormatList formats(allocator, entries);
  ASSERT_TRUE(QelMediaDescriptionSetPayloadFormats(description.get(), formats.get()));
  EXPECT_FALSE(QelMediaDescriptionAddCodec(description.get(), vp8.get()));
  EXPECT_EQ(128u, QelVector_QelPayloadFormatSize(&description.get()->payloadFormats));
}

TEST(MediaDescription, MapRenumbersTheList) {
  CountingAllocator allocator;
  MediaDescriptionCodec vp8(allocator, QEL_MEDIATYPE_Video, "VP8", 90000);
  MediaDescriptionCodec h264(allocator, QEL_MEDIATYPE_Video, "H264", 90000);
  MediaDescriptionCodec otherVp8(allocator, QEL_MEDIATYPE_Video, "vp8", 90000);
  MediaDescriptionCodecList codecs(allocator, {&vp8, &h264});
  struct Case {
    std::vector<std::pair<QelInt, const MediaDescriptionCodec*>> map;
    bool applied;
    std::string text;
  };
  const Case cases[] = {
      {{{120, &h264}, {96, &otherVp8}}, true, "96: VP8/90000/1; 120: H264/90000/1"},
      {{{96, &vp8}, {97, &otherVp8}, {98, &h264}}, false, "1: VP8/90000/1; 2: H264/90000/1"},
      {{{96, &vp8}}, false, "96: VP8/90000/1; 2: H264/90000/1"},
  };
  for (const Case& c : cases) {
    Description description(allocator);
    ASSERT_TRUE(QelMediaDescriptionSetPayloadFormatsFromCodecs(description.get(), codecs.get()));
    Description source(allocator);
    FormatList formats(allocator, c.map);
    ASSERT_TRUE(QelMediaDescriptionSetPayloadFormats(source.get(), formats.get()));
    EXPECT_EQ(c.applied,
              QelMediaDescriptionSetPayloadFormatsFromMap(description.get(), &source.get()->codecByPayloadType));
    EXPECT_EQ(c.text, description.Text());
    EXPECT_EQ(c.map.size(), QelUnordered_QelInt__QelMediaCodecSize(&description.get()->codecByPayloadType));
    if (c.applied) description.ExpectMapsFollowList();
  }
}

TEST(MediaDescription, AuxiliaryCodecsJoinTheFormatsTheyServe) {
  CountingAllocator allocator;
  MediaDescriptionCodec vp8(allocator, QEL_MEDIATYPE_Video, "VP8", 90000);
  MediaDescriptionCodec h264(allocator, QEL_MEDIATYPE_Video, "H264", 90000);
  MediaDescriptionCodec ulpfec(allocator, QEL_MEDIATYPE_Video, "ulpfec", 90000);
  MediaDescriptionCodec rtxVp8(allocator, QEL_MEDIATYPE_Video, "rtx", 90000, {&vp8});
  MediaDescriptionCodec rtxH264(allocator, QEL_MEDIATYPE_Video, "rtx", 90000, {&h264});
  MediaDescriptionCodec red(allocator, QEL_MEDIATYPE_Video, "red", 90000, {&vp8, &ulpfec});
  MediaDescriptionCodec redOfH264(allocator, QEL_MEDIATYPE_Video, "red", 90000, {&h264});
  MediaDescriptionCodec opus(allocator, QEL_MEDIATYPE_Audio, "opus", 48000);
  MediaDescriptionCodec audioFec(allocator, QEL_MEDIATYPE_Audio, "ulpfec", 48000);
  Description description(allocator);
  FormatList formats(allocator, {{96, &vp8},
                                 {97, &rtxVp8},
                                 {98, &rtxH264},
                                 {99, &ulpfec},
                                 {100, &red},
                                 {101, &redOfH264},
                                 {102, &audioFec},
                                 {111, &opus}});
  ASSERT_TRUE(QelMediaDescriptionSetPayloadFormats(description.get(), formats.get()));
  struct Case {
    std::vector<const MediaDescriptionCodec*> before;
    std::vector<const MediaDescriptionCodec*> after;
  };
  const Case cases[] = {
      {{&vp8}, {&vp8, &rtxVp8, &red, &ulpfec}},
      {{}, {&ulpfec}},
  };
  for (const Case& c : cases) {
    MediaDescriptionCodecList codecs(allocator, c.before);
    ASSERT_TRUE(QelMediaDescriptionAddAuxiliaryCodecs(description.get(), QEL_MEDIATYPE_Video, codecs.get()));
    MediaDescriptionCodecList expected(allocator, c.after);
    EXPECT_EQ(expected.Bodies(), codecs.Bodies());
  }
  MediaDescriptionCodecList audio(allocator);
  ASSERT_TRUE(QelMediaDescriptionGetMediaCodecsOfType(description.get(), QEL_MEDIATYPE_Audio, audio.get()));
  EXPECT_EQ((std::vector<const QelMediaCodecImpl*>{audioFec.get()->object, opus.get()->object}), audio.Bodies());
  EXPECT_EQ(0b11u, QelMediaDescriptionGetMediaTypeMask(description.get()));
}

TEST(MediaDescription, MapsCodecsOfOneTypeInListOrder) {
  CountingAllocator allocator;
  MediaDescriptionCodec vp8(allocator, QEL_MEDIATYPE_Video, "VP8", 90000);
  MediaDescriptionCodec h264(allocator, QEL_MEDIATYPE_Video, "H264", 90000);
  MediaDescriptionCodec opus(allocator, QEL_MEDIATYPE_Audio, "opus", 48000);
  Description description(allocator);
  FormatList formats(allocator, {{96, &vp8}, {111, &opus}, {97, &h264}});
  ASSERT_TRUE(QelMediaDescriptionSetPayloadFormats(description.get(), formats.get()));
  QelOrderedMap_QelMediaCodec__QelInt map;
  QelOrderedMap_QelMediaCodec__QelIntConstruct(&map, allocator);
  const QelPair_QelMediaCodec__QelInt present{*h264.get(), 7};
  ASSERT_TRUE(QelOrderedMap_QelMediaCodec__QelIntInsert(&map, &present).second);
  ASSERT_TRUE(QelMediaDescriptionMapCodecsOfType(description.get(), QEL_MEDIATYPE_Video, &map));
  EXPECT_EQ(2u, QelOrderedMap_QelMediaCodec__QelIntSize(&map));
  EXPECT_EQ(1, QelOrderedMap_QelMediaCodec__QelIntFind(&map, vp8.get())->entry.second);
  EXPECT_EQ(7, QelOrderedMap_QelMediaCodec__QelIntFind(&map, h264.get())->entry.second);
  QelOrderedMap_QelMediaCodec__QelIntDestruct(&map);
}

TEST(MediaDescription, OptionalMembersAnswerOnlyOnceSet) {
  CountingAllocator allocator;
  Description description(allocator);
  QelMediaDescription* d = description.get();
  QelMediaFeedback nack;
  ASSERT_NE(nullptr, QelMediaFeedbackConstruct(&nack, "nack", allocator));
  ASSERT_TRUE(QelVector_QelMediaFeedbackPushBack(&d->feedback, &nack));
  QelString type;
  QelStringConstructCStr(&type, "nack", allocator);
  EXPECT_EQ(nullptr, QelMediaDescriptionFindFeedback(d, &type));
  QelVector_QelMediaFeedback list;
  QelVector_QelMediaFeedbackConstructCopy(&list, &d->feedback);
  ASSERT_TRUE(QelMediaDescriptionSetFeedback(d, &list));
  EXPECT_NE(nullptr, QelMediaDescriptionFindFeedback(d, &type));
  QelStringAssignCStr(&type, "NACK");
  EXPECT_EQ(nullptr, QelMediaDescriptionFindFeedback(d, &type));

  QelMediaExtensionHeader header;
  ASSERT_NE(nullptr, QelMediaExtensionHeaderConstruct(&header, "urn:ietf:params:rtp-hdrext:toffset", 2, allocator));
  QelVector_QelMediaExtensionHeader headers;
  QelVector_QelMediaExtensionHeaderConstructN(&headers, 1, &header, allocator);
  EXPECT_EQ(nullptr, QelMediaDescriptionFindExtensionHeader(d, &header.uri));
  ASSERT_TRUE(QelMediaDescriptionSetExtensionHeaders(d, &headers));
  EXPECT_EQ(2, QelMediaDescriptionFindExtensionHeader(d, &header.uri)->id);

  ASSERT_TRUE(QelMediaDescriptionSetIceUfrag(d, ""));
  EXPECT_STREQ("", QelMediaDescriptionGetIceUfrag(d));
  EXPECT_EQ(nullptr, QelMediaDescriptionGetIcePassword(d));

  QelVector_QelMediaExtensionHeaderDestruct(&headers);
  QelMediaExtensionHeaderDestruct(&header);
  QelVector_QelMediaFeedbackDestruct(&list);
  QelStringDestruct(&type);
  QelMediaFeedbackDestruct(&nack);
}

TEST(MediaDescription, DefaultAddressesFillOnlyEmptyComponents) {
  CountingAllocator allocator;
  Description description(allocator);
  QelMediaDescription* d = description.get();
  qel::test::TextOnlyTransport transport;
  qel::test::AddressList own(transport.get(), {"192.0.2.1:5000"}, allocator);
  qel::test::AddressList defaults(transport.get(), {"198.51.100.7:6000", "[2001:db8::1]:6002"}, allocator);
  QelMediaComponent component;
  ASSERT_NE(nullptr, QelMediaComponentConstruct(&component, QEL_MEDIACOMPONENTKIND_Rtp, own.get(), allocator));
  ASSERT_TRUE(QelVector_QelMediaComponentPushBack(&d->components, &component));
  QelMediaComponentDestruct(&component);
  ASSERT_NE(nullptr, QelMediaComponentConstruct(&component, QEL_MEDIACOMPONENTKIND_Rtcp, nullptr, allocator));
  ASSERT_TRUE(QelVector_QelMediaComponentPushBack(&d->components, &component));
  QelMediaComponentDestruct(&component);
  ASSERT_TRUE(QelMediaDescriptionSetDefaultAddresses(d, defaults.get()));
  const QelMediaComponent* rtp = QelMediaDescriptionFindComponent(d, QEL_MEDIACOMPONENTKIND_Rtp);
  const QelMediaComponent* rtcp = QelMediaDescriptionFindComponent(d, QEL_MEDIACOMPONENTKIND_Rtcp);
  ASSERT_NE(nullptr, rtp);
  ASSERT_NE(nullptr, rtcp);
  ASSERT_EQ(1u, QelVector_QelTransportAddressSize(&rtp->addresses));
  EXPECT_EQ("192.0.2.1:5000", qel::test::AddressText(rtp->addresses.begin));
  ASSERT_EQ(2u, QelVector_QelTransportAddressSize(&rtcp->addresses));
  EXPECT_EQ("198.51.100.7:6000", qel::test::AddressText(rtcp->addresses.begin));
  EXPECT_EQ("[2001:db8::1]:6002", qel::test::AddressText(rtcp->addresses.begin + 1));
}

// Fills every member of a description, SRTP keys included; false when an
// allocation is refused.
bool Fill(QelMediaDescription* d, const QelMediaCodec* codec, QelAllocator* allocator) {
  if (!QelMediaDescriptionSetIceUfrag(d, "ufrag") || !QelMediaDescriptionSetIcePassword(d, "password")) return false;
  QelMediaComponent component;
  if (QelMediaComponentConstruct(&component, QEL_MEDIACOMPONENTKIND_Rtp, nullptr, allocator) == nullptr) return false;
  const bool pushed = QelVector_QelMediaComponentPushBack(&d->components, &component);
  QelMediaComponentDestruct(&component);
  if (!pushed || !QelMediaDescriptionAddCodec(d, codec)) return false;
  QelMediaSrtp srtp;
  QelMediaSrtpConstruct(&srtp, allocator);
  const QelUint8 bytes[16] = {1, 0, 2};
  QelMasterKey key;
  bool added = false;
  if (QelMasterKeyConstruct(&key, bytes, 14, bytes, 16, allocator) != nullptr) {
    added = QelVector_QelMasterKeyPushBack(&srtp.keys, &key) && QelMediaDescriptionSetSrtp(d, &srtp);
    QelMasterKeyDestruct(&key);
  }
  QelMediaSrtpDestruct(&srtp);
  d->optional = 1;
  d->rtcpMuxRequired = 1;
  return added;
}

TEST(MediaDescription, CopiesAreDeepExceptForCodecBodies) {
  CountingAllocator allocator;
  MediaDescriptionCodec vp8(allocator, QEL_MEDIATYPE_Video, "VP8", 90000);
  Description source(allocator);
  ASSERT_TRUE(Fill(source.get(), vp8.get(), allocator));
  QelMediaDescription copy;
  ASSERT_NE(nullptr, QelMediaDescriptionConstructCopy(&copy, source.get()));
  EXPECT_STREQ("ufrag", QelMediaDescriptionGetIceUfrag(&copy));
  EXPECT_STREQ("password", QelMediaDescriptionGetIcePassword(&copy));
  EXPECT_EQ(1u, QelVector_QelMediaComponentSize(&copy.components));
  EXPECT_EQ(vp8.get()->object, QelPayloadTypeListFind(&copy.codecByPayloadType, 0)->object);
  ASSERT_NE(nullptr, copy.srtp);
  EXPECT_NE(source.get()->srtp, copy.srtp);
  EXPECT_EQ(1u, QelVector_QelMasterKeySize(&copy.srtp->keys));
  EXPECT_TRUE(copy.optional && copy.rtcpMuxRequired && copy.payloadFormatsSet);

  Description blank(allocator);
  ASSERT_NE(nullptr, QelMediaDescriptionAssign(&copy, blank.get()));
  EXPECT_EQ(nullptr, copy.srtp);
  EXPECT_EQ(nullptr, QelMediaDescriptionGetIceUfrag(&copy));
  EXPECT_FALSE(QelMediaDescriptionHasPayloadFormats(&copy));
  ASSERT_NE(nullptr, QelMediaDescriptionAssign(&copy, source.get()));
  EXPECT_EQ(1u, QelVector_QelMasterKeySize(&copy.srtp->keys));
  QelMediaDescriptionDestruct(&copy);

  QelVector_QelMediaDescription list;
  QelVector_QelMediaDescriptionConstructN(&list, 2, source.get(), allocator);
  EXPECT_EQ(2u, QelVector_QelMediaDescriptionSize(&list));
  QelVector_QelMediaDescriptionDestruct(&list);
}

TEST(MediaDescription, EveryRefusedAllocationIsUndone) {
  EXPECT_GT(ForEachRefusal([](CountingAllocator& allocator) {
              QelMediaDescription d;
              if (QelMediaDescriptionConstruct(&d, 0, QEL_MEDIATYPE_Audio, QEL_MEDIAPROFILE_Avp, allocator) != nullptr)
                QelMediaDescriptionDestruct(&d);
            }),
            0u);
  CountingAllocator setup;
  MediaDescriptionCodec vp8(setup, QEL_MEDIATYPE_Video, "VP8", 90000);
  MediaDescriptionCodec h264(setup, QEL_MEDIATYPE_Video, "H264", 90000);
  Description full(setup);
  ASSERT_TRUE(Fill(full.get(), vp8.get(), setup));
  EXPECT_GT(ForEachRefusal([&](CountingAllocator& allocator) {
              Description source(allocator);
              if (!source.constructed() || !Fill(source.get(), vp8.get(), allocator)) return;
              QelMediaDescription copy;
              if (QelMediaDescriptionConstructCopy(&copy, source.get()) != nullptr) QelMediaDescriptionDestruct(&copy);
            }),
            0u);
  EXPECT_GT(ForEachRefusal([&](CountingAllocator& allocator) {
              Description target(allocator);
              if (!target.constructed() || QelMediaDescriptionAssign(target.get(), full.get()) == nullptr) return;
              EXPECT_STREQ("password", QelMediaDescriptionGetIcePassword(target.get()));
              EXPECT_EQ(1u, QelVector_QelMasterKeySize(&target.get()->srtp->keys));
            }),
            0u);
  EXPECT_GT(ForEachRefusal([&](CountingAllocator& allocator) {
              Description d(allocator);
              if (!d.constructed()) return;
              MediaDescriptionCodecList codecs(setup, {&vp8, &h264});
              if (QelMediaDescriptionSetPayloadFormatsFromCodecs(d.get(), codecs.get())) {
                EXPECT_TRUE(QelMediaDescriptionPayloadFormatsMatch(d.get(), codecs.get()));
                d.ExpectMapsFollowList();
              } else {
                EXPECT_TRUE(Empty(d.get()));
              }
            }),
            0u);
  EXPECT_GT(ForEachRefusal([&](CountingAllocator& allocator) {
              Description d(allocator);
              if (!d.constructed()) return;
              if (!QelMediaDescriptionAddCodec(d.get(), h264.get())) {
                EXPECT_TRUE(QelUnordered_QelInt__QelMediaCodecIsEmpty(&d.get()->codecByPayloadType));
                EXPECT_TRUE(QelUnordered_QelMediaCodec__QelIntIsEmpty(&d.get()->payloadTypeByCodec));
                EXPECT_TRUE(QelVector_QelPayloadFormatIsEmpty(&d.get()->payloadFormats));
              }
            }),
            0u);
}

}  // namespace

// The product's header extensions and feedback kinds in offers and answers,
// and the dynamic payload-type set.
#include "Media/QelMediaProductCapabilities.h"
#include "Rtp/QelRtpExtensionHeader.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace {

using qel::test::CountingAllocator;

class Description {
 public:
  Description(QelAllocator* allocator, QelMediaProfile profile) {
    EXPECT_NE(nullptr, QelMediaDescriptionConstruct(&description_, 0, QEL_MEDIATYPE_Video, profile, allocator));
  }
  ~Description() { QelMediaDescriptionDestruct(&description_); }
  Description(const Description&) = delete;
  Description& operator=(const Description&) = delete;
  QelMediaDescription* get() { return &description_; }

  // Adds a codec with the feedback kinds given.
  void AddCodec(QelMediaType type, const char* name, std::vector<const char*> kinds) {
    QelMediaCodec codec;
    ASSERT_NE(nullptr, QelMediaCodecCreate(&codec, type, name, description_.allocator));
    codec.object->clockRate = type == QEL_MEDIATYPE_Video ? 90000 : 8000;
    for (const char* kind : kinds) {
      QelMediaFeedback feedback;
      QelMediaFeedbackConstruct(&feedback, kind, description_.allocator);
      ASSERT_TRUE(QelVector_QelMediaFeedbackPushBack(&codec.object->feedback, &feedback));
      QelMediaFeedbackDestruct(&feedback);
    }
    ASSERT_TRUE(QelMediaDescriptionAddCodec(&description_, &codec));
    QelMediaCodecDestruct(&codec);
  }

 private:
  QelMediaDescription description_;
};

std::vector<std::string> Types(const QelVector_QelMediaFeedback* list) {
  std::vector<std::string> types;
  for (const QelMediaFeedback* entry = list->begin; entry != list->end; ++entry) {
    types.push_back(QelStringCStr(&entry->type));
  }
  return types;
}

TEST(ProductExtensions, OfferedOnlyWhereExtensionsAreAllowed) {
  CountingAllocator allocator;
  Description description(allocator, QEL_MEDIAPROFILE_Avpf);
  description.get()->extensionHeadersEnabled = 0;
  EXPECT_TRUE(QelMediaDescriptionAddProductExtensions(description.get(), allocator));
  EXPECT_EQ(nullptr, QelMediaDescriptionGetExtensionHeaders(description.get()));
  description.get()->extensionHeadersEnabled = 1;
  ASSERT_TRUE(QelMediaDescriptionAddProductExtensions(description.get(), allocator));
  const QelVector_QelMediaExtensionHeader* list = QelMediaDescriptionGetExtensionHeaders(description.get());
  ASSERT_NE(nullptr, list);
  const char* uris[] = {QelRtpExtensionTfrcGetUri(), QelRtpExtensionSessionSeqGetUri(), QelRtpExtensionEnergyGetUri(),
                        QelRtpExtensionSelSourceIdentifierGetUri(), QelRtpExtensionSelSourceGenerationGetUri()};
  ASSERT_EQ(5u, QelVector_QelMediaExtensionHeaderSize(list));
  for (int i = 0; i < 5; ++i) {
    EXPECT_STREQ(uris[i], QelStringCStr(&list->begin[i].uri));
    EXPECT_EQ(6 + i, list->begin[i].id);
    EXPECT_EQ(QEL_MEDIADIRECTION_SendRecv, list->begin[i].direction);
  }
}

TEST(ProductExtensions, AnswerKeepsTheAnswerableOnesFacingTheOfferer) {
  CountingAllocator allocator;
  Description offer(allocator, QEL_MEDIAPROFILE_Avpf);
  Description answer(allocator, QEL_MEDIAPROFILE_Avpf);
  offer.get()->extensionHeadersEnabled = 1;
  ASSERT_TRUE(QelMediaDescriptionAddProductExtensions(offer.get(), allocator));
  offer.get()->extensionHeaders.begin[1].direction = QEL_MEDIADIRECTION_SendOnly;
  std::string upper = QelRtpExtensionEnergyGetUri();  // case does not matter
  for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  ASSERT_NE(nullptr, QelStringAssignCStr(&offer.get()->extensionHeaders.begin[2].uri, upper.c_str()));
  ASSERT_TRUE(QelMediaDescriptionAnswerExtensions(answer.get(), offer.get()));
  const QelVector_QelMediaExtensionHeader* list = QelMediaDescriptionGetExtensionHeaders(answer.get());
  ASSERT_NE(nullptr, list);
  ASSERT_EQ(3u, QelVector_QelMediaExtensionHeaderSize(list));
  EXPECT_EQ(QEL_MEDIADIRECTION_SendRecv, list->begin[0].direction);
  EXPECT_EQ(QEL_MEDIADIRECTION_RecvOnly, list->begin[1].direction);
  EXPECT_EQ(8, list->begin[2].id);

  Description bare(allocator, QEL_MEDIAPROFILE_Avpf);
  ASSERT_TRUE(QelMediaDescriptionAnswerExtensions(answer.get(), bare.get()));
  ASSERT_NE(nullptr, QelMediaDescriptionGetExtensionHeaders(answer.get()));
  EXPECT_TRUE(QelVector_QelMediaExtensionHeaderIsEmpty(QelMediaDescriptionGetExtensionHeaders(answer.get())));

  QelVector_QelMediaExtensionHeader answerable;
  QelVector_QelMediaExtensionHeaderConstructDefault(&answerable, allocator);
  ASSERT_TRUE(QelVector_QelMediaExtensionHeaderAddAnswerable(&answerable));
  EXPECT_EQ(3u, QelVector_QelMediaExtensionHeaderSize(&answerable));
  QelVector_QelMediaExtensionHeaderDestruct(&answerable);
}

TEST(ProductFeedback, AddedToAvpfDescriptionsOnly) {
  CountingAllocator allocator;
  Description avp(allocator, QEL_MEDIAPROFILE_Avp);
  avp.AddCodec(QEL_MEDIATYPE_Video, "H264", {});
  ASSERT_TRUE(QelMediaDescriptionAddProductFeedback(avp.get(), allocator));
  EXPECT_EQ(nullptr, QelMediaDescriptionGetFeedback(avp.get()));
  EXPECT_TRUE(QelVector_QelMediaFeedbackIsEmpty(&avp.get()->payloadFormats.begin->codec.object->feedback));

  Description avpf(allocator, QEL_MEDIAPROFILE_Avpf);
  avpf.AddCodec(QEL_MEDIATYPE_Video, "vp8", {});
  avpf.AddCodec(QEL_MEDIATYPE_Audio, "PCMU", {"nack"});
  ASSERT_TRUE(QelMediaDescriptionAddProductFeedback(avpf.get(), allocator));
  const QelVector_QelMediaFeedback* session = QelMediaDescriptionGetFeedback(avpf.get());
  ASSERT_NE(nullptr, session);
  EXPECT_EQ((std::vector<std::string>{"abafb", "albr"}), Types(session));
  ASSERT_EQ(1u, QelVector_QelPair_QelString__QelStringSize(&session->begin->parameters));
  EXPECT_STREQ("app", QelStringCStr(&session->begin->parameters.begin->first));
  EXPECT_STREQ(QEL_MEDIA_PRODUCT_DOMAIN, QelStringCStr(&session->begin->parameters.begin->second));
  EXPECT_EQ((std::vector<std::string>{"nack", "ccm fir"}),
            Types(&avpf.get()->payloadFormats.begin[0].codec.object->feedback));
  EXPECT_EQ((std::vector<std::string>{"nack"}), Types(&avpf.get()->payloadFormats.begin[1].codec.object->feedback));
  EXPECT_EQ(1, QelMediaDescriptionGetBandwidthFeedbackKind(avpf.get()));  // "abafb" first
}

TEST(ProductFeedback, AnswerKeepsTheSupportedKinds) {
  CountingAllocator allocator;
  Description offer(allocator, QEL_MEDIAPROFILE_Avpf);
  offer.AddCodec(QEL_MEDIATYPE_Video, "h264", {"nack", "ccm fir", "goog-remb"});
  offer.AddCodec(QEL_MEDIATYPE_Audio, "opus", {"nack"});
  Description answer(allocator, QEL_MEDIAPROFILE_Avpf);
  answer.AddCodec(QEL_MEDIATYPE_Video, "H264", {"trr-int"});
  answer.AddCodec(QEL_MEDIATYPE_Audio, "OPUS", {"nack"});
  QelVector_QelMediaFeedback offered;
  QelVector_QelMediaFeedbackConstructDefault(&offered, allocator);
  ASSERT_TRUE(QelVector_QelMediaFeedbackAddBandwidthKinds(QEL_MEDIAPROFILE_Avpf, &offered));
  QelMediaFeedback other;
  QelMediaFeedbackConstruct(&other, "tmmbr", allocator);
  ASSERT_TRUE(QelVector_QelMediaFeedbackPushBack(&offered, &other));
  QelMediaFeedbackDestruct(&other);
  ASSERT_TRUE(QelMediaDescriptionSetFeedback(offer.get(), &offered));
  QelVector_QelMediaFeedbackDestruct(&offered);

  ASSERT_TRUE(QelMediaDescriptionAnswerFeedback(answer.get(), offer.get()));
  EXPECT_EQ((std::vector<std::string>{"nack", "ccm fir"}),
            Types(&answer.get()->payloadFormats.begin[0].codec.object->feedback));
  EXPECT_TRUE(QelVector_QelMediaFeedbackIsEmpty(&answer.get()->payloadFormats.begin[1].codec.object->feedback));
  EXPECT_EQ((std::vector<std::string>{"abafb", "albr"}), Types(QelMediaDescriptionGetFeedback(answer.get())));

  offer.get()->profile = QEL_MEDIAPROFILE_Avp;
  ASSERT_TRUE(QelMediaDescriptionAnswerFeedback(answer.get(), offer.get()));
  ASSERT_NE(nullptr, QelMediaDescriptionGetFeedback(answer.get()));
  EXPECT_TRUE(QelVector_QelMediaFeedbackIsEmpty(QelMediaDescriptionGetFeedback(answer.get())));
}

TEST(ProductFeedback, BandwidthKindFollowsTheFirstKnownEntry) {
  CountingAllocator allocator;
  Description description(allocator, QEL_MEDIAPROFILE_Avpf);
  EXPECT_EQ(1, QelMediaDescriptionGetBandwidthFeedbackKind(description.get()));
  QelVector_QelMediaFeedback list;
  QelVector_QelMediaFeedbackConstructDefault(&list, allocator);
  for (const char* kind : {"nack", "ALBR", "albr", "abafb"}) {
    QelMediaFeedback feedback;
    QelMediaFeedbackConstruct(&feedback, kind, allocator);
    ASSERT_TRUE(QelVector_QelMediaFeedbackPushBack(&list, &feedback));
    QelMediaFeedbackDestruct(&feedback);
  }
  ASSERT_TRUE(QelMediaDescriptionSetFeedback(description.get(), &list));
  EXPECT_EQ(2, QelMediaDescriptionGetBandwidthFeedbackKind(description.get()));
  QelVector_QelMediaFeedbackErase(&list, list.begin + 2);  // "albr" gone: only the differently cased one is left
  ASSERT_TRUE(QelMediaDescriptionSetFeedback(description.get(), &list));
  EXPECT_EQ(1, QelMediaDescriptionGetBandwidthFeedbackKind(description.get()));
  QelVector_QelMediaFeedbackDestruct(&list);
}

TEST(DynamicPayloadTypes, HandedOutFromTheLowest) {
  QelUint used = 0;
  EXPECT_EQ(96, QelMediaConnectionFirstFreePayloadType_(used));
  EXPECT_EQ(0, QelMediaConnectionUsePayloadType_(&used, 0));
  EXPECT_EQ(0u, used);
  QelMediaConnectionUsePayloadType_(&used, 96);
  QelMediaConnectionUsePayloadType_(&used, 98);
  EXPECT_EQ(97, QelMediaConnectionFirstFreePayloadType_(used));
  EXPECT_EQ(200, QelMediaConnectionUsePayloadType_(&used, 200));
  EXPECT_EQ(0x5u, used);
  for (QelInt type = 96; type <= 127; ++type) QelMediaConnectionUsePayloadType_(&used, type);
  EXPECT_EQ(-1, QelMediaConnectionFirstFreePayloadType_(used));
}

}  // namespace

// The SCIP packet envelope and the transaction messages, without a network.
#include "ScipSignaling/QelScipSignaling.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qel::test::CountingAllocator;

class ScipProtocol : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QelScipSignalingInitialize());
    ASSERT_NE(QelScipProtocolConstruct(&protocol_, heap_), nullptr);
  }
  void TearDown() override {
    QelScipProtocolDestruct(&protocol_);
    heap_.ExpectNoLeaks();
    QelScipSignalingUninitialize();
  }
  std::string Envelope(std::string* trailer) {
    QelString local, remote, header, tail;
    QelStringConstructCStr(&local, "scip:a@h", heap_);
    QelStringConstructCStr(&remote, "scip:b@h", heap_);
    QelStringConstructDefault(&header, heap_);
    QelStringConstructDefault(&tail, heap_);
    EXPECT_TRUE(QelScipProtocolBuildEnvelope(&protocol_.zoket, &local, &remote, &header, &tail));
    std::string text = QelStringCStr(&header);
    *trailer = QelStringCStr(&tail);
    for (QelString* s : {&local, &remote, &header, &tail}) QelStringDestruct(s);
    return text;
  }
  CountingAllocator heap_;
  QelScipProtocol protocol_{};
};

TEST_F(ScipProtocol, AnEmptyEnvelopeReadsBackAsAVersionTwoPacket) {
  std::string trailer;
  const std::string header = Envelope(&trailer);
  EXPECT_EQ(trailer, "</packet>");
  auto* packet = static_cast<QelScipPacket*>(QelScipProtocolParsePacket(&protocol_.zoket, (header + trailer).c_str()));
  ASSERT_NE(packet, nullptr);
  const QelScipPacketAttrs* attributes = QelScipPacketGetAttributes(packet);
  EXPECT_STREQ(QelStringCStr(QelScipPacketAttrsGetSrcUri(attributes)), "scip:a@h");
  EXPECT_STREQ(QelStringCStr(QelScipPacketAttrsGetDstUri(attributes)), "scip:b@h");
  EXPECT_EQ(*QelScipPacketAttrsGetVersion(attributes), QEL_SCIP_PACKET_VERSION);
  QelScipPacketFree(packet);
}

TEST_F(ScipProtocol, RequestsBetweenHeaderAndTrailerKeepTheirNumbers) {
  std::string trailer;
  std::string text = Envelope(&trailer);
  QelScipRequest request;
  ASSERT_NE(QelScipRequestConstruct(&request, heap_), nullptr);
  QelScipRequestTransactionMessage message;
  QelScipRequestTransactionMessageConstruct(&message, &request);
  message.base.ops->setTransactionNumber(&message.base, 41);
  EXPECT_EQ(message.base.ops->getTransactionNumber(&message.base), 41u);
  QelString item;
  QelStringConstructDefault(&item, heap_);
  ASSERT_TRUE(message.base.ops->serialize(&message.base, &item));
  text += QelStringCStr(&item) + trailer;
  QelStringDestruct(&item);
  QelScipRequestDestruct(&request);

  auto* packet = static_cast<QelScipPacket*>(QelScipProtocolParsePacket(&protocol_.zoket, text.c_str()));
  ASSERT_NE(packet, nullptr) << text;
  const QelVector_QelScipPacketContent* items = QelScipPacketGetContent(packet);
  ASSERT_EQ(QelVector_QelScipPacketContentSize(items), 1u);
  const QelScipRequest* read = QelScipPacketContentGetRequest(items->begin);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(*QelScipRequestAttrsGetTransactionId(QelScipRequestGetAttributes(read)), 41u);
  QelScipPacketFree(packet);
}

}  // namespace

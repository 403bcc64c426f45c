// Records without their handles: made empty, with defaults, from their
// required values or holding one choice member, copied and destroyed; and
// the writers of contents, attributes, choice lists and base parts.
#include "Scip/QelScip.h"
#include "Support/QelTestAllocators.h"
#include "Support/QelWrittenText.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using qel::test::CountingAllocator;
using qel::test::RefusingAllocator;
using qel::test::Written;

constexpr char kScipBodyScip[] = "http://www.zoket.com/ns/QelScip.xsd";

TEST(QelScipBodies, ADefaultInitiationHoldsAnEmptyDisplayTextAndNothingElse) {
  CountingAllocator allocator;
  QelXsdRecord_QelScipSessionInitiateContent* body = QelScipSessionInitiateContentBodyCreateDefault(allocator);
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->presence, 0u);
  QelScipSessionInitiateContent content;
  ASSERT_NE(QelScipSessionInitiateContentConstructFromRecord(&content, body, allocator), nullptr);
  EXPECT_EQ(Written([&](QelString* o) { return QelScipSessionInitiateContentWrite(&content, "", kScipBodyScip, 1, o); },
                    allocator),
            "<dt></dt>");
  QelScipSessionInitiateContentDestruct(&content);
  EXPECT_EQ(allocator.liveBlocks(), 0u);
}

TEST(QelScipBodies, ASubscriptionBodyKeepsItsOwnCopyOfTheResources) {
  CountingAllocator allocator;
  QelVector_QelString resources;
  QelVector_QelStringConstructDefault(&resources, allocator);
  for (const char* text : {"r1", "r2"}) {
    QelString resource;
    QelStringConstructCStr(&resource, text, allocator);
    ASSERT_TRUE(QelVector_QelStringPushBack(&resources, &resource));
    QelStringDestruct(&resource);
  }
  QelXsdRecord_QelScipSubscribeContent* body = QelScipSubscribeContentBodyCreate(&resources, "pkg", 60, allocator);
  ASSERT_NE(body, nullptr);
  QelVector_QelStringClear(&resources);
  EXPECT_EQ(QelVector_QelStringSize(&body->resource), 2u);
  EXPECT_STREQ(QelStringCStr(&body->package), "pkg");
  EXPECT_EQ(body->duration, 60u);
  EXPECT_EQ(body->presence, 0u);
  QelScipSubscribeContentBodyDestruct(body);
  QelAllocatorDeallocate(allocator, body, sizeof *body);
  QelVector_QelStringDestruct(&resources);
  EXPECT_EQ(allocator.liveBlocks(), 0u);
}

// Every block a creator takes is given back when a later one is refused.
TEST(QelScipBodies, RefusedAllocationsLeaveNothingBehind) {
  for (std::size_t refuse = 1; refuse <= 8; ++refuse) {
    RefusingAllocator allocator(refuse);
    QelXsdRecord_QelScipPacket* packet = QelScipPacketBodyCreate("a", "b", 1, allocator);
    if (packet != nullptr) {
      QelScipPacketBodyDestruct(packet);
      QelAllocatorDeallocate(allocator, packet, sizeof *packet);
    }
    EXPECT_EQ(allocator.liveBlocks(), 0u) << refuse;
  }
}

TEST(QelScipBodies, AChoiceBodySharesItsRecordUntilDestroyed) {
  CountingAllocator allocator;
  QelScipNotify notify;
  ASSERT_NE(QelScipNotifyConstructCStr(&notify, "r", "p", "<e/>", "t", allocator), nullptr);
  QelXsdRecord_QelScipCommandContent* choice = QelScipCommandContentBodyCreateNotify(&notify, allocator);
  ASSERT_NE(choice, nullptr);
  EXPECT_EQ(choice->index, 12u);
  EXPECT_FALSE(QelSharedPtr_QelScipNotifyIsUnique(&notify));
  QelScipCommandContentBodyDestruct(choice);
  QelAllocatorDeallocate(allocator, choice, sizeof *choice);
  EXPECT_TRUE(QelSharedPtr_QelScipNotifyIsUnique(&notify));
  QelXsdRecord_QelScipCommandContent* empty = QelScipCommandContentBodyCreateEmpty(allocator);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->index, 0u);
  QelScipCommandContentBodyDestruct(empty);
  QelAllocatorDeallocate(allocator, empty, sizeof *empty);
  QelScipNotifyDestruct(&notify);
  EXPECT_EQ(allocator.liveBlocks(), 0u);
}

// Kept markup goes out unchanged; an empty item between two writes nothing.
TEST(QelScipBodies, APacketListWritesEachItemAsItsElement) {
  CountingAllocator allocator;
  QelVector_QelScipPacketContent items;
  QelVector_QelScipPacketContentConstructDefault(&items, allocator);
  QelScipPacketContent ack, empty, raw;
  ASSERT_NE(QelScipPacketContentConstructAck(&ack, 42, allocator), nullptr);
  ASSERT_NE(QelScipPacketContentConstruct(&empty, allocator), nullptr);
  ASSERT_NE(QelScipPacketContentConstructUnparsedCStr(&raw, "<z a=\"1\"/>", allocator), nullptr);
  for (QelScipPacketContent* item : {&ack, &empty, &raw}) {
    ASSERT_TRUE(QelVector_QelScipPacketContentPushBack(&items, item));
    QelScipPacketContentDestruct(item);
  }
  EXPECT_EQ(Written([&](QelString* o) { return QelScipPacketContentListWrite(&items, "", "", 1, o); }, allocator),
            std::string("<ack xmlns=\"") + kScipBodyScip + "\">42</ack><z a=\"1\"/>");
  QelVector_QelScipPacketContentDestruct(&items);
  EXPECT_EQ(allocator.liveBlocks(), 0u);
}

TEST(QelScipBodies, AttributesAndBasePartWriteWithoutTags) {
  CountingAllocator allocator;
  QelScipReplyAttrs attributes;
  ASSERT_NE(QelScipReplyAttrsConstructCStr(&attributes, 200, allocator), nullptr);
  EXPECT_EQ(
      Written([&](QelString* o) { return QelScipReplyAttrsWrite(&attributes, "", kScipBodyScip, 1, o); }, allocator),
      " result=\"200\"");
  QelProtocolHeaderInfo header;
  ASSERT_NE(QelProtocolHeaderInfoConstruct(&header, allocator), nullptr);
  const std::string base =
      Written([&](QelString* o) { return QelScipReplyWriteBase(&header, "", kScipBodyScip, 0, o); }, allocator);
  EXPECT_EQ(base.find("<headerInfo"), std::string::npos) << base;
  EXPECT_EQ(base.find("isFocus"), std::string::npos) << base;
  QelProtocolHeaderInfoDestruct(&header);
  QelScipReplyAttrsDestruct(&attributes);
  EXPECT_EQ(allocator.liveBlocks(), 0u);
}

TEST(QelScipBodies, AnInitiationBodyIsWrappedByItsBodyNamesAndFreedByItsOwnDeleter) {
  CountingAllocator allocator;
  QelXsdRecord_QelScipSessionInitiate* body = QelScipSessionInitiateBodyCreate("first", allocator);
  ASSERT_NE(body, nullptr);
  QelScipSessionInitiate first;
  ASSERT_NE(QelScipSessionInitiateConstructFromBody(&first, body, allocator), nullptr);
  QelScipSessionInitiateDestruct(&first);
  EXPECT_EQ(allocator.liveBlocks(), 0u);
  body = QelScipSessionInitiateBodyCreate("second", allocator);
  ASSERT_NE(body, nullptr);
  QelScipSessionInitiate second, copy;
  ASSERT_NE(
      QelScipSessionInitiateConstructFromBodyWithDeleter(&second, body, QelScipSessionInitiateDeleteBody, allocator),
      nullptr);
  QelScipSessionInitiateConstructCopy(&copy, &second);
  QelScipSessionInitiateDestruct(&second);
  EXPECT_NE(allocator.liveBlocks(), 0u);  // the copy still holds the body
  QelScipSessionInitiateDestruct(&copy);
  EXPECT_EQ(allocator.liveBlocks(), 0u);
}

}  // namespace

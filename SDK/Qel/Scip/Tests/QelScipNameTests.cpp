// The further names of the records: replacing a type's whole parts, its raw
// attribute text, giving up a handle's use, walking vectors by iterator and
// the enumerations' value checks.
#include "Scip/QelScip.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qel::test::CountingAllocator;

std::string Text(const QelString* text) { return std::string(QelStringCStr(text), text->length); }

TEST(QelScipTypeParts, SetContentRecordSharesTheGivenContentAndLeavesCopiesAlone) {
  CountingAllocator allocator;
  QelScipSessionInitiate initiate, before;
  ASSERT_NE(QelScipSessionInitiateConstructCStr(&initiate, "old", allocator), nullptr);
  QelScipSessionInitiateConstructCopy(&before, &initiate);
  QelScipSessionInitiateContent content;
  ASSERT_NE(QelScipSessionInitiateContentConstructCStr(&content, "new", allocator), nullptr);

  const QelScipSessionInitiateContent* stored = QelScipSessionInitiateSetContentRecord(&initiate, &content);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->object, content.object);
  EXPECT_FALSE(QelSharedPtr_QelScipSessionInitiateContentIsUnique(&content));
  EXPECT_EQ(Text(QelScipSessionInitiateContentGetDisplayText(QelScipSessionInitiateGetContent(&initiate))), "new");
  EXPECT_EQ(Text(QelScipSessionInitiateContentGetDisplayText(QelScipSessionInitiateGetContent(&before))), "old");

  QelScipSessionInitiateContentDestruct(&content);
  QelScipSessionInitiateDestruct(&before);
  QelScipSessionInitiateDestruct(&initiate);
  EXPECT_EQ(allocator.liveBlocks(), 0u);
}

TEST(QelScipTypeParts, SetAttrsRecordAndSetUnparsedAttributesReachTheAttributesPart) {
  CountingAllocator allocator;
  QelScipSessionInitiate initiate;
  ASSERT_NE(QelScipSessionInitiateConstructCStr(&initiate, "call", allocator), nullptr);
  QelScipSessionInitiateAttrs attributes;
  ASSERT_NE(QelScipSessionInitiateAttrsConstruct(&attributes, allocator), nullptr);
  const QelScipSessionInitiateAttrs* stored = QelScipSessionInitiateSetAttrsRecord(&initiate, &attributes);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->object, attributes.object);

  ASSERT_NE(QelScipSessionInitiateSetUnparsedAttributesCStr(&initiate, "a=\"1\""), nullptr);
  const QelString* unparsed = QelScipSessionInitiateAttrsGetUnparsed(QelScipSessionInitiateGetAttributes(&initiate));
  ASSERT_NE(unparsed, nullptr);
  EXPECT_EQ(Text(unparsed), "a=\"1\"");
  // The attributes record handed in was shared, so setting went to a copy.
  EXPECT_EQ(QelScipSessionInitiateAttrsGetUnparsed(&attributes), nullptr);

  QelScipSessionInitiateAttrsDestruct(&attributes);
  QelScipSessionInitiateDestruct(&initiate);
  EXPECT_EQ(allocator.liveBlocks(), 0u);
}

TEST(QelScipHandles, DecUseCountGivesUpOneUse) {
  CountingAllocator allocator;
  QelScipNotify notify, copy;
  ASSERT_NE(QelScipNotifyConstructDefault(&notify, allocator), nullptr);
  QelSharedPtr_QelScipNotifyConstructCopy(&copy, &notify);
  EXPECT_FALSE(QelSharedPtr_QelScipNotifyUnique(&notify));
  QelSharedPtr_QelScipNotifyDecUseCount(&copy);
  EXPECT_TRUE(QelSharedPtr_QelScipNotifyUnique(&notify));
  QelSharedPtr_QelScipNotifyDecUseCount(&notify);
  EXPECT_EQ(allocator.liveBlocks(), 0u);
}

TEST(QelScipVectors, IteratorsWalkFromBeginToEndInSizeSteps) {
  CountingAllocator allocator;
  QelVector_QelScipNotify vector;
  QelVector_QelScipNotifyConstructDefault(&vector, allocator);
  QelScipNotify* walker = QelVector_QelScipNotifyBegin(&vector);
  QelScipNotify* end = QelVector_QelScipNotifyEnd(&vector);
  EXPECT_TRUE(QelVector_QelScipNotifyIteratorEqual(&walker, &end));

  QelScipNotify notify;
  ASSERT_NE(QelScipNotifyConstructDefault(&notify, allocator), nullptr);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(QelVector_QelScipNotifyPushBack(&vector, &notify));
  QelScipNotifyDestruct(&notify);

  walker = QelVector_QelScipNotifyBegin(&vector);
  end = QelVector_QelScipNotifyEnd(&vector);
  QelSizeT steps = 0;
  while (!QelVector_QelScipNotifyIteratorEqual(&walker, &end) && steps <= QelVector_QelScipNotifySize(&vector)) {
    EXPECT_EQ(QelVector_QelScipNotifyIteratorGet(&walker), QelVector_QelScipNotifyAt(&vector, steps));
    EXPECT_EQ(QelVector_QelScipNotifyIteratorIncrement(&walker), &walker);
    ++steps;
  }
  EXPECT_EQ(steps, 3u);
  QelVector_QelScipNotifyDestruct(&vector);
  EXPECT_EQ(allocator.liveBlocks(), 0u);
}

TEST(QelScipEnumerations, ValueChecksAcceptEveryText) {
  CountingAllocator allocator;
  for (const char* text : {"password", "refreshToken", "PASSWORD", ""}) {
    QelString value;
    QelStringConstructCStr(&value, text, allocator);
    EXPECT_TRUE(QelScipCredentialsTypeCheck(nullptr, &value)) << text;
    EXPECT_TRUE(QelScipCredentialsTypeIsValid(nullptr, &value)) << text;
    EXPECT_TRUE(QelScipCommandsAttrsAtomicCheck(nullptr, &value)) << text;
    QelStringDestruct(&value);
  }
  EXPECT_EQ(allocator.liveBlocks(), 0u);
}

}  // namespace

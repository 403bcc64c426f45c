// The further names of the records: replacing a type's whole parts, its raw
// attribute text and its kept children, giving up a handle's use, walking vectors by iterator and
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

// On a type, SetUnparsed sets its content's kept children and
// SetUnparsedAttributesCStr its raw attribute text; neither touches the other
// or a copy of the type taken before.
template <class T, class C, class A>
void ExpectKeptChildrenAndAttributeTextApart(T* (*construct)(T*, QelAllocator*),
                                             QelVector_QelString* (*setUnparsed)(T*, const QelVector_QelString*),
                                             QelString* (*setUnparsedAttributes)(T*, const char*),
                                             const C* (*getContent)(const T*),
                                             const QelVector_QelString* (*keptOf)(const C*),
                                             const A* (*getAttributes)(const T*),
                                             const QelString* (*attributeTextOf)(const A*), void (*destruct)(T*)) {
  CountingAllocator allocator;
  QelVector_QelString kept;
  QelVector_QelStringConstructDefault(&kept, allocator);
  QelString child;
  QelStringConstructCStr(&child, "<x a=\"1\"/>", allocator);
  QelVector_QelStringPushBack(&kept, &child);
  T value, before;
  ASSERT_NE(construct(&value, allocator), nullptr);
  QelXsdHandleConstructCopy(QEL_XSDGEN_H(&before), QEL_XSDGEN_CH(&value));

  ASSERT_NE(setUnparsed(&value, &kept), nullptr);
  const QelVector_QelString* stored = keptOf(getContent(&value));
  ASSERT_NE(stored, nullptr);
  ASSERT_EQ(QelVector_QelStringSize(stored), 1u);
  EXPECT_EQ(Text(stored->begin), "<x a=\"1\"/>");
  EXPECT_EQ(attributeTextOf(getAttributes(&value)), nullptr);
  EXPECT_EQ(keptOf(getContent(&before)), nullptr);

  ASSERT_NE(setUnparsedAttributes(&value, "b=\"2\""), nullptr);
  ASSERT_NE(attributeTextOf(getAttributes(&value)), nullptr);
  EXPECT_EQ(Text(attributeTextOf(getAttributes(&value))), "b=\"2\"");
  EXPECT_EQ(QelVector_QelStringSize(keptOf(getContent(&value))), 1u);

  T empty{};
  EXPECT_EQ(setUnparsed(&empty, &kept), nullptr);

  destruct(&before);
  destruct(&value);
  QelStringDestruct(&child);
  QelVector_QelStringDestruct(&kept);
  EXPECT_EQ(allocator.liveBlocks(), 0u);
}

TEST(QelScipTypeParts, SetUnparsedKeepsChildrenAndSetUnparsedAttributesTheAttributeText) {
  ExpectKeptChildrenAndAttributeTextApart(QelScipSessionInitiateConstructDefault, QelScipSessionInitiateSetUnparsed,
                                          QelScipSessionInitiateSetUnparsedAttributesCStr,
                                          QelScipSessionInitiateGetContent, QelScipSessionInitiateContentGetUnparsed,
                                          QelScipSessionInitiateGetAttributes, QelScipSessionInitiateAttrsGetUnparsed,
                                          QelScipSessionInitiateDestruct);
  ExpectKeptChildrenAndAttributeTextApart(QelScipRequestConstructDefault, QelScipRequestSetUnparsed,
                                          QelScipRequestSetUnparsedAttributesCStr, QelScipRequestGetContent,
                                          QelScipRequestContentGetUnparsed, QelScipRequestGetAttributes,
                                          QelScipRequestAttrsGetUnparsed, QelScipRequestDestruct);
  ExpectKeptChildrenAndAttributeTextApart(QelScipGenericCommandConstructDefault, QelScipGenericCommandSetUnparsed,
                                          QelScipGenericCommandSetUnparsedAttributesCStr, QelScipGenericCommandGetBody,
                                          QelScipGenericCommandContentGetUnparsed, QelScipGenericCommandGetAttributes,
                                          QelScipGenericCommandAttrsGetUnparsed, QelScipGenericCommandDestruct);
}

TEST(QelScipTypeParts, CommandsAddressSettersReachTheAttributesNotTheFromElement) {
  CountingAllocator allocator;
  QelScipCommands commands;
  ASSERT_NE(QelScipCommandsConstructDefault(&commands, allocator), nullptr);
  ASSERT_NE(QelScipCommandsSetFromCStr(&commands, "element"), nullptr);
  ASSERT_NE(QelScipCommandsSetToCStr(&commands, "server"), nullptr);
  ASSERT_NE(QelScipCommandsSetFromAttributeCStr(&commands, "client"), nullptr);
  const QelScipCommandsAttrs* attributes = QelScipCommandsGetAttributes(&commands);
  ASSERT_NE(QelScipCommandsAttrsGetToAttr(attributes), nullptr);
  ASSERT_NE(QelScipCommandsAttrsGetFromAttr(attributes), nullptr);
  EXPECT_EQ(Text(QelScipCommandsAttrsGetToAttr(attributes)), "server");
  EXPECT_EQ(Text(QelScipCommandsAttrsGetFromAttr(attributes)), "client");
  EXPECT_EQ(Text(QelScipCommandsContentGetFrom(QelScipCommandsGetContent(&commands))), "element");

  QelString text;
  QelStringConstructCStr(&text, "other", allocator);
  ASSERT_NE(QelScipCommandsSetTo(&commands, &text), nullptr);
  ASSERT_NE(QelScipCommandsSetFromAttribute(&commands, &text), nullptr);
  EXPECT_EQ(Text(QelScipCommandsAttrsGetToAttr(QelScipCommandsGetAttributes(&commands))), "other");
  EXPECT_EQ(Text(QelScipCommandsAttrsGetFromAttr(QelScipCommandsGetAttributes(&commands))), "other");
  QelStringDestruct(&text);
  QelScipCommandsDestruct(&commands);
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

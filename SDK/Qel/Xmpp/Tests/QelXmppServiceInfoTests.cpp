#include "Support/QelTestAllocators.h"
#include "Xmpp/QelXmppServiceInfo.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qel::test::CountingAllocator;
using qel::test::ForEachRefusal;
using qel::test::RefusingAllocator;

std::string XmppServiceInfoText(const QelString* s) { return std::string(QelStringCStr(s), QelStringLength(s)); }

TEST(QelXmppServiceInfo, CopyAndAssignmentAreIndependent) {
  CountingAllocator allocator;
  QelXmppServiceInfo info;
  ASSERT_NE(QelXmppServiceInfoConstruct(&info, "conference.example.net", allocator), nullptr);
  EXPECT_TRUE(QelBitSetIsEmpty(&info.features));
  EXPECT_EQ(info.category, 0);
  QelBitSetSet(&info.features, 70);
  QelBitSetSet(&info.identities, 3);
  info.state = 2;
  QelXmppServiceInfo copy;
  ASSERT_NE(QelXmppServiceInfoConstructCopy(&copy, &info), nullptr);
  QelXmppServiceInfo assigned;
  QelXmppServiceInfoConstruct(&assigned, nullptr, allocator);
  ASSERT_NE(QelXmppServiceInfoAssign(&assigned, &info), nullptr);
  QelXmppServiceInfoDestruct(&info);
  for (QelXmppServiceInfo* entry : {&copy, &assigned}) {
    EXPECT_EQ(XmppServiceInfoText(&entry->address), "conference.example.net");
    EXPECT_TRUE(QelBitSetIsSet(&entry->features, 70));
    EXPECT_TRUE(QelBitSetIsSet(&entry->identities, 3));
    EXPECT_EQ(entry->state, 2);
    QelXmppServiceInfoDestruct(entry);
  }
}

TEST(QelXmppServiceInfo, VectorCopiesAndEveryRefusalIsUndone) {
  ForEachRefusal([](RefusingAllocator& allocator) {
    QelVector_QelXmppServiceInfo services;
    QelVector_QelXmppServiceInfoConstructDefault(&services, allocator);
    for (const char* address : {"a.example", "b.example", "c.example"}) {
      QelXmppServiceInfo info;
      if (QelXmppServiceInfoConstruct(&info, address, allocator) == nullptr) continue;
      QelBitSetSet(&info.features, 1);
      QelVector_QelXmppServiceInfoPushBack(&services, &info);
      QelXmppServiceInfoDestruct(&info);
    }
    QelVector_QelXmppServiceInfo copy;
    if (QelVector_QelXmppServiceInfoConstructCopy(&copy, &services) != nullptr) {
      EXPECT_EQ(QelVector_QelXmppServiceInfoSize(&copy), QelVector_QelXmppServiceInfoSize(&services));
      QelVector_QelXmppServiceInfoDestruct(&copy);
    }
    QelVector_QelXmppServiceInfoDestruct(&services);
  });
}

}  // namespace

#include "Model/QelMediaReflector.h"
#include "Model/Tests/QelModelTestSupport.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qel::test::CountingAllocator;
using qel::test::ForEachRefusal;
using qel::test::RefusingAllocator;
using qel::test::Text;

QelSizeT EntryCount(const QelProperties* properties) { return properties->entries.count; }

TEST(QelMediaReflector, ACopyOfAReflectorHasABagOfItsOwn) {
  CountingAllocator allocator;
  QelMediaReflector reflector;
  ASSERT_NE(QelMediaReflectorConstructFromParts(&reflector, "reflector-1", "conference-9", allocator), nullptr);
  EXPECT_EQ(EntryCount(&reflector.properties), 0u);
  QelMediaReflector copy;
  ASSERT_NE(QelMediaReflectorConstructCopy(&copy, &reflector), nullptr);
  ASSERT_TRUE(QelPropertiesSetStringCStr(&copy.properties, "PROXY_ADDR", "192.0.2.1", true));
  EXPECT_EQ(EntryCount(&reflector.properties), 0u);
  EXPECT_EQ(EntryCount(&copy.properties), 1u);
  EXPECT_EQ(Text(&copy.reflectorId), "reflector-1");
  EXPECT_EQ(Text(&copy.conferenceId), "conference-9");
  QelMediaReflector assigned;
  QelMediaReflectorConstruct(&assigned, allocator);
  ASSERT_NE(QelMediaReflectorAssign(&assigned, &copy), nullptr);
  QelMediaReflectorDestruct(&copy);
  EXPECT_EQ(EntryCount(&assigned.properties), 1u);
  EXPECT_EQ(Text(&assigned.conferenceId), "conference-9");
  QelMediaReflectorDestruct(&assigned);
  QelMediaReflectorDestruct(&reflector);
}

TEST(QelMediaReflector, EveryRefusedAllocationIsUndone) {
  ForEachRefusal([](RefusingAllocator& allocator) {
    QelMediaReflector reflector;
    if (QelMediaReflectorConstructFromParts(&reflector, "r", "c", allocator) == nullptr) return;
    QelMediaReflector copy;
    if (QelMediaReflectorConstructCopy(&copy, &reflector) != nullptr) QelMediaReflectorDestruct(&copy);
    QelMediaReflectorDestruct(&reflector);
  });
}

TEST(QelRoomPropertiesResults, Names) {
  struct SetCase {
    QelInt value;
    const char* name;
  } setCases[] = {{0, "OK"}, {2, "Conflict"}, {7, "Miscellaneous remote error"}, {8, "?"}, {-1, "?"}};
  for (const SetCase& c : setCases) {
    EXPECT_STREQ(QelRoomSetPropertiesResultGetName(static_cast<QelRoomSetPropertiesResult>(c.value)), c.name);
  }
  struct GetCase {
    QelInt value;
    const char* name;
  } getCases[] = {{1, "No response"}, {2, "Unauthorized"}, {4, "Miscellaneous remote error"}, {5, "?"}};
  for (const GetCase& c : getCases) {
    EXPECT_STREQ(QelRoomGetPropertiesResultGetName(static_cast<QelRoomGetPropertiesResult>(c.value)), c.name);
  }
}

}  // namespace

#include "Session/QelSessionPropertyProtocol.h"

#include "Protocol/QelProtocol.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qel::test::CountingAllocator;

void Add(QelVector_QelSessionProperty* list, const char* name, const char* value) {
  QelSessionProperty property;
  if (QelSessionPropertyConstructCStr(&property, name, value, list->allocator) == nullptr) return;
  QelVector_QelSessionPropertyPushBack(list, &property);
  QelSessionPropertyDestruct(&property);
}

TEST(SessionPropertyProtocol, PropertiesBecomeIdentitiesAndBack) {
  CountingAllocator allocator;
  QelVector_QelSessionProperty properties;
  QelVector_QelSessionPropertyConstructDefault(&properties, allocator);
  QelVector_QelProtocolIdentity identities;
  EXPECT_EQ(QelVector_QelProtocolIdentityConstructFromGeneric(&identities, &properties), nullptr);
  Add(&properties, "ZoketTechnology", "4.2");
  Add(&properties, "ZoketTechnology", "other");
  Add(&properties, "x", "");
  ASSERT_NE(QelVector_QelProtocolIdentityConstructFromGeneric(&identities, &properties), nullptr);
  ASSERT_EQ(QelVector_QelProtocolIdentitySize(&identities), 3u);

  QelVector_QelSessionProperty read;
  QelVector_QelSessionPropertyConstructDefault(&read, allocator);
  Add(&read, "kept", "1");
  ASSERT_NE(QelVector_QelSessionPropertyAppendFromProtocol(&read, &identities), nullptr);
  ASSERT_EQ(QelVector_QelSessionPropertySize(&read), 4u);
  for (QelSizeT i = 0; i < 3; ++i) EXPECT_TRUE(QelSessionPropertyEqual(read.begin + i + 1, properties.begin + i)) << i;
  EXPECT_EQ(QelVector_QelSessionPropertyAppendFromProtocolIdentities(&read, nullptr), nullptr);
  QelVector_QelSessionPropertyDestruct(&read);
  QelVector_QelProtocolIdentityDestruct(&identities);
  QelVector_QelSessionPropertyDestruct(&properties);
}

TEST(SessionPropertyProtocol, NothingLeftWhenMemoryFails) {
  const std::size_t runs = qel::test::ForEachRefusal([](qel::test::RefusingAllocator& allocator) {
    QelVector_QelSessionProperty properties;
    QelVector_QelSessionPropertyConstructDefault(&properties, allocator);
    Add(&properties, "a name long enough to allocate", "a value long enough to allocate");
    QelVector_QelProtocolIdentity identities;
    if (QelVector_QelProtocolIdentityConstructFromGeneric(&identities, &properties) != nullptr) {
      QelVector_QelSessionProperty read;
      QelVector_QelSessionPropertyConstructDefault(&read, allocator);
      QelVector_QelSessionPropertyAppendFromProtocol(&read, &identities);
      QelVector_QelSessionPropertyDestruct(&read);
      QelVector_QelProtocolIdentityDestruct(&identities);
    }
    QelVector_QelSessionPropertyDestruct(&properties);
  });
  EXPECT_GE(runs, 4u);
}

}  // namespace

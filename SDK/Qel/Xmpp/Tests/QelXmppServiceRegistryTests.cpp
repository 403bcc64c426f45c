#include "Xmpp/QelXmppServiceRegistry.h"

#include "Os/QelMallocAllocator.h"
#include "Xmpp/QelXmppModule.h"

#include <gtest/gtest.h>

namespace {

// A registered object; its destruction may unregister itself, as a room
// membership does when its last reference goes.
struct RegistryTestObject {
  QelRefCount use;
  int destroyed = 0;
  QelXmppServiceRegistry* unregisterFrom = nullptr;
  const char* key = nullptr;
};

void RegistryTestObjectDestroy(QelRefCount* use) {
  auto* object = reinterpret_cast<RegistryTestObject*>(use);
  ++object->destroyed;
  if (object->unregisterFrom != nullptr) QelXmppServiceRegistryUnregister(object->unregisterFrom, object->key, use);
}

class QelXmppServiceRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QelXmppInitialize());
    ASSERT_NE(QelXmppServiceRegistryConstruct(&registry_, QelAllocatorGetDefault()), nullptr);
    for (auto& object : objects_) QelRefCountConstruct(&object.use, RegistryTestObjectDestroy);
  }
  void TearDown() override {
    QelXmppServiceRegistryDestruct(&registry_);
    QelXmppUninitialize();
  }

  QelXmppServiceRegistry registry_;
  RegistryTestObject objects_[2];
};

TEST_F(QelXmppServiceRegistryTest, TheMapHoldsOneReferenceAndFindHandsOutAnother) {
  EXPECT_TRUE(QelXmppServiceRegistryRegister(&registry_, "room@muc.example", &objects_[0].use));
  EXPECT_EQ(objects_[0].use.count, 2);
  EXPECT_FALSE(QelXmppServiceRegistryRegister(&registry_, "room@muc.example", &objects_[1].use));
  EXPECT_EQ(objects_[1].use.count, 1);

  EXPECT_EQ(QelXmppServiceRegistryFind(&registry_, "room@muc.example"), &objects_[0].use);
  EXPECT_EQ(objects_[0].use.count, 3);
  QelRefCountDecrement(&objects_[0].use);
  EXPECT_EQ(QelXmppServiceRegistryFind(&registry_, "other@muc.example"), nullptr);

  QelXmppServiceRegistryUnregister(&registry_, "room@muc.example", &objects_[0].use);
  EXPECT_EQ(objects_[0].use.count, 1);
  EXPECT_EQ(QelXmppServiceRegistryFind(&registry_, "room@muc.example"), nullptr);
}

TEST_F(QelXmppServiceRegistryTest, ALateUnregistrationLeavesANewerEntry) {
  ASSERT_TRUE(QelXmppServiceRegistryRegister(&registry_, "room@muc.example", &objects_[1].use));
  QelXmppServiceRegistryUnregister(&registry_, "room@muc.example", &objects_[0].use);
  EXPECT_EQ(objects_[1].use.count, 2);
  EXPECT_EQ(QelXmppServiceRegistryFind(&registry_, "room@muc.example"), &objects_[1].use);
  QelRefCountDecrement(&objects_[1].use);
  QelXmppServiceRegistryClear(&registry_);
  EXPECT_EQ(objects_[1].use.count, 1);
}

// Collect hands out every object with a reference of the caller's, after
// what the vector held; the map keeps its own.
TEST_F(QelXmppServiceRegistryTest, CollectHandsOutEveryObjectWithAReference) {
  ASSERT_TRUE(QelXmppServiceRegistryRegister(&registry_, "a@muc.example", &objects_[0].use));
  ASSERT_TRUE(QelXmppServiceRegistryRegister(&registry_, "b@muc.example", &objects_[1].use));
  QelVector_QelVoidPtr out;
  QelVector_QelVoidPtrConstructDefault(&out, QelAllocatorGetDefault());
  void* earlier = nullptr;
  ASSERT_TRUE(QelVector_QelVoidPtrPushBack(&out, &earlier));
  ASSERT_TRUE(QelXmppServiceRegistryCollect(&registry_, &out));
  ASSERT_EQ(out.end - out.begin, 3);
  EXPECT_EQ(out.begin[0], nullptr);
  EXPECT_NE(out.begin[1], out.begin[2]);
  for (const RegistryTestObject& object : objects_) EXPECT_EQ(object.use.count, 3);
  for (void** o = out.begin + 1; o != out.end; ++o) QelRefCountDecrement(static_cast<QelRefCount*>(*o));
  QelVector_QelVoidPtrDestruct(&out);
  QelXmppServiceRegistryClear(&registry_);
  for (const RegistryTestObject& object : objects_) EXPECT_EQ(object.use.count, 1);
}

TEST_F(QelXmppServiceRegistryTest, ClearReleasesEveryReferenceEvenWhenDestructionUnregisters) {
  const char* keys[] = {"a@muc.example", "b@muc.example"};
  for (int i = 0; i < 2; ++i) {
    objects_[i].unregisterFrom = &registry_;
    objects_[i].key = keys[i];
    ASSERT_TRUE(QelXmppServiceRegistryRegister(&registry_, keys[i], &objects_[i].use));
    QelRefCountDecrement(&objects_[i].use);  // the map's is now the only reference
  }
  QelXmppServiceRegistryClear(&registry_);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(objects_[i].destroyed, 1) << keys[i];
    EXPECT_EQ(QelXmppServiceRegistryFind(&registry_, keys[i]), nullptr);
  }
}

}  // namespace

#include "Support/QelTestAllocators.h"
#include "Xmpp/QelXmppComponentManagement.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace {

using qel::test::CountingAllocator;
using qel::test::ForEachRefusal;
using qel::test::RefusingAllocator;

std::string Text(const QelString* s) { return std::string(QelStringCStr(s), QelStringLength(s)); }

// Records every call as "changed:name", "removed:name", "connectivity:name=state".
struct RecordingListener {
  QelXmppComponentManagementListener base;
  std::vector<std::string> calls;

  RecordingListener() { base.ops = &kOps; }
  static RecordingListener* Of(QelXmppComponentManagementListener* listener) {
    return reinterpret_cast<RecordingListener*>(listener);
  }
  static void Changed(QelXmppComponentManagementListener* l, const QelSharedPtr_QelXmppComponentInfo* c) {
    Of(l)->calls.push_back("changed:" + Text(&QelSharedPtr_QelXmppComponentInfoGet(c)->name));
  }
  static void Removed(QelXmppComponentManagementListener* l, const QelString* name) {
    Of(l)->calls.push_back("removed:" + Text(name));
  }
  static void Connectivity(QelXmppComponentManagementListener* l, const QelSharedPtr_QelXmppComponentInfo* c,
                           QelInt state) {
    Of(l)->calls.push_back("connectivity:" + Text(&QelSharedPtr_QelXmppComponentInfoGet(c)->name) + "=" +
                           std::to_string(state));
  }
  static constexpr QelXmppComponentManagementListenerOps kOps = {Changed, Removed, Connectivity};
};

class ComponentManagementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(QelXmppComponentManagementConstruct(&management, this, nullptr, allocator), nullptr);
    QelXmppComponentManagementSetListener(&management, &listener.base);
  }
  void TearDown() override { QelXmppComponentManagementDestruct(&management); }

  // A shared component record with the given features.
  QelSharedPtr_QelXmppComponentInfo Component(const char* name, std::initializer_list<const char*> features) {
    QelString key;
    QelStringConstructCStr(&key, name, allocator);
    QelVector_QelString list;
    QelVector_QelStringConstructDefault(&list, allocator);
    for (const char* feature : features) QelVector_QelStringAppendCStr(&list, feature, false);
    QelSharedPtr_QelXmppComponentInfo component;
    EXPECT_NE(QelXmppComponentInfoCreate(&component, &key, &list, allocator), nullptr);
    QelVector_QelStringDestruct(&list);
    QelStringDestruct(&key);
    return component;
  }
  bool Set(const char* name, std::initializer_list<const char*> features) {
    QelSharedPtr_QelXmppComponentInfo component = Component(name, features);
    const bool set = QelXmppComponentManagementSetComponent(&management, &component);
    QelSharedPtr_QelXmppComponentInfoRelease(&component);
    return set;
  }

  CountingAllocator allocator;
  QelXmppComponentManagement management;
  RecordingListener listener;
};

TEST_F(ComponentManagementTest, AnEqualComponentIsReportedOnceAChangedOneAgain) {
  EXPECT_TRUE(Set("conf.example", {"muc"}));
  EXPECT_TRUE(Set("conf.example", {"muc"}));
  EXPECT_TRUE(Set("conf.example", {"muc", "x-media"}));
  EXPECT_EQ(listener.calls, (std::vector<std::string>{"changed:conf.example", "changed:conf.example"}));
  QelString name;
  QelStringConstructCStr(&name, "conf.example", allocator);
  QelSharedPtr_QelXmppComponentInfo found;
  ASSERT_NE(QelXmppComponentManagementFindComponent(&management, &name, &found), nullptr);
  EXPECT_EQ(QelVector_QelStringSize(&QelSharedPtr_QelXmppComponentInfoGet(&found)->features), 2u);
  QelSharedPtr_QelXmppComponentInfoRelease(&found);
  QelStringDestruct(&name);
}

TEST_F(ComponentManagementTest, UnknownNamesAreNeitherRemovedNorFound) {
  QelString name;
  QelStringConstructCStr(&name, "nowhere.example", allocator);
  EXPECT_FALSE(QelXmppComponentManagementRemoveComponent(&management, &name));
  QelSharedPtr_QelXmppComponentInfo out{};
  out.object = reinterpret_cast<QelXmppComponentInfo*>(&out);  // a marker that must stay
  EXPECT_EQ(QelXmppComponentManagementFindComponent(&management, &name, &out), nullptr);
  EXPECT_EQ(out.object, reinterpret_cast<QelXmppComponentInfo*>(&out));
  EXPECT_FALSE(QelXmppComponentManagementNotifyConnectivity(&management, &name, 1));
  EXPECT_TRUE(listener.calls.empty());
  QelStringDestruct(&name);
}

TEST_F(ComponentManagementTest, RemovalAndConnectivityAreReported) {
  Set("a.example", {});
  QelString name;
  QelStringConstructCStr(&name, "a.example", allocator);
  EXPECT_TRUE(QelXmppComponentManagementNotifyConnectivity(&management, &name, 3));
  EXPECT_TRUE(QelXmppComponentManagementRemoveComponent(&management, &name));
  EXPECT_FALSE(QelXmppComponentManagementRemoveComponent(&management, &name));
  EXPECT_EQ(listener.calls,
            (std::vector<std::string>{"changed:a.example", "connectivity:a.example=3", "removed:a.example"}));
  QelXmppComponentManagementSetListener(&management, nullptr);
  QelXmppComponentManagementNotifyRemoved(&management, &name);
  EXPECT_EQ(listener.calls.size(), 3u);
  QelStringDestruct(&name);
}

TEST_F(ComponentManagementTest, LocalEntityIsCopiedInAndOutAndNullClears) {
  QelVector_QelPair_QelString__QelString identities;
  QelVector_QelPair_QelString__QelStringConstructDefault(&identities, allocator);
  QelPair_QelString__QelString identity;
  QelStringConstructCStr(&identity.first, "client", allocator);
  QelStringConstructCStr(&identity.second, "pc", allocator);
  QelVector_QelPair_QelString__QelStringPushBack(&identities, &identity);
  QelPair_QelString__QelStringDestruct(&identity);
  QelVector_QelString features;
  QelVector_QelStringConstructDefault(&features, allocator);
  QelVector_QelStringAppendCStr(&features, "urn:example:feature", false);
  ASSERT_TRUE(QelXmppComponentManagementSetLocalEntity(&management, &identities, &features));
  QelVector_QelPair_QelString__QelStringClear(&identities);
  QelVector_QelStringClear(&features);
  ASSERT_TRUE(QelXmppComponentManagementGetLocalEntity(&management, &identities, &features));
  ASSERT_EQ(QelVector_QelPair_QelString__QelStringSize(&identities), 1u);
  EXPECT_EQ(Text(&identities.begin->second), "pc");
  EXPECT_EQ(QelVector_QelStringSize(&features), 1u);
  ASSERT_TRUE(QelXmppComponentManagementSetLocalEntity(&management, nullptr, nullptr));
  ASSERT_TRUE(QelXmppComponentManagementGetLocalEntity(&management, &identities, &features));
  EXPECT_EQ(QelVector_QelPair_QelString__QelStringSize(&identities), 0u);
  EXPECT_EQ(QelVector_QelStringSize(&features), 0u);
  QelVector_QelPair_QelString__QelStringDestruct(&identities);
  QelVector_QelStringDestruct(&features);
}

TEST(QelXmppComponentManagement, EveryRefusedAllocationIsUndone) {
  ForEachRefusal([](RefusingAllocator& allocator) {
    QelXmppComponentManagement management;
    if (QelXmppComponentManagementConstruct(&management, nullptr, nullptr, allocator) == nullptr) return;
    QelString name;
    QelVector_QelString features;
    QelVector_QelStringConstructDefault(&features, allocator);
    if (QelStringConstructCStr(&name, "c.example", allocator) != nullptr) {
      QelSharedPtr_QelXmppComponentInfo component;
      if (QelXmppComponentInfoCreate(&component, &name, &features, allocator) != nullptr) {
        const bool set = QelXmppComponentManagementSetComponent(&management, &component);
        QelSharedPtr_QelXmppComponentInfo found;
        EXPECT_EQ(set, QelXmppComponentManagementFindComponent(&management, &name, &found) != nullptr);
        if (set) QelSharedPtr_QelXmppComponentInfoRelease(&found);
        QelSharedPtr_QelXmppComponentInfoRelease(&component);
      }
      QelStringDestruct(&name);
    }
    QelVector_QelStringDestruct(&features);
    QelXmppComponentManagementDestruct(&management);
  });
}

// A listener that holds its call open until released, and then calls back
// into the registry (which takes the registry's lock).
struct BlockingListener {
  QelXmppComponentManagementListener base;
  QelXmppComponentManagement* management;
  std::latch entered{1};
  std::latch release{1};
  std::atomic<bool> returned{false};

  static void Changed(QelXmppComponentManagementListener* l, const QelSharedPtr_QelXmppComponentInfo* c) {
    auto* self = reinterpret_cast<BlockingListener*>(l);
    self->entered.count_down();
    self->release.wait();
    QelXmppComponentManagementRemoveComponent(self->management, &QelSharedPtr_QelXmppComponentInfoGet(c)->name);
    self->returned = true;
  }
  static void Removed(QelXmppComponentManagementListener*, const QelString*) {}
  static void Connectivity(QelXmppComponentManagementListener*, const QelSharedPtr_QelXmppComponentInfo*, QelInt) {}
  static constexpr QelXmppComponentManagementListenerOps kOps = {Changed, Removed, Connectivity};
};

TEST_F(ComponentManagementTest, ReplacingTheListenerWaitsForACallInProgressConcurrency) {
  BlockingListener blocking;
  blocking.base.ops = &BlockingListener::kOps;
  blocking.management = &management;
  QelXmppComponentManagementSetListener(&management, &blocking.base);
  std::thread caller([&] { Set("slow.example", {}); });
  blocking.entered.wait();
  std::latch replacing(1);
  std::atomic<bool> replaced{false};
  std::thread replacer([&] {
    replacing.count_down();
    QelXmppComponentManagementSetListener(&management, nullptr);
    replaced = true;
    EXPECT_TRUE(blocking.returned);
  });
  replacing.wait();
  // Until the replacement has begun to wait for the call in progress.
  while (!QelCallbackGuardIsDisabled(&management.listenerGuard)) std::this_thread::yield();
  EXPECT_FALSE(replaced);
  // The call in progress takes the registry's lock before it returns: the
  // replacement must not hold that lock while it waits.
  blocking.release.count_down();
  replacer.join();
  caller.join();
  EXPECT_TRUE(replaced);
}

}  // namespace

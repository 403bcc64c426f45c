// Helpers of the plug-in's tests: a fixture that runs the client library,
// stand-in API objects that can enter the object table, and requests sent
// as a page sends them.
#pragma once

#include "Api/ZoketClient.h"
#include "Os/QelMallocAllocator.h"
#include "Os/Tests/QelOsTestRuntime.h"
#include "ZoketClientPlugIn/ZoketScriptBridge.h"
#include "ZoketClientPlugIn/ZoketScriptBridgeEvents.h"

#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <string>

namespace qel::test {

// An API object of the tests: it records its destruction and keeps the user
// data it is given.
struct FakeObject {
  std::atomic<int>* destroyed;
  std::atomic<QelVoidPtr> userData;
};

}  // namespace qel::test

using FakeObject = qel::test::FakeObject;
QEL_SHAREDPTR_DECLARE(FakeObject)

namespace qel::test {

inline void FakeSetUserData(QelSharedPtr_FakeObject* handle, QelVoidPtr userData) {
  handle->object->userData.store(userData);
}

inline constexpr ZoketScriptBridgeObjectTypeOps kFakeOps =
    qel::bridge::ObjectTypeOps<QelSharedPtr_FakeObject, FakeSetUserData>();

// Connectors and rooms are available as fake objects; every other type is not.
inline const ZoketScriptBridgeObjectTypeOps* const kFakeTypes[ZOKET_SCRIPTBRIDGEOBJECTTYPE_Count] = {
    nullptr, nullptr, nullptr, nullptr, &kFakeOps, nullptr,   nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr,   nullptr,   nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr,   &kFakeOps, nullptr, nullptr, nullptr};

// A fake object under a handle of its own; it counts into `destroyed` when
// its last use goes.
inline QelSharedPtr_FakeObject MakeFake(std::atomic<int>* destroyed) {
  QelAllocator* heap = QelAllocatorGetDefault();
  auto* object = static_cast<FakeObject*>(QelAllocatorAllocate(heap, sizeof(FakeObject)));
  new (object) FakeObject{destroyed, nullptr};
  QelSharedPtr_FakeObject handle;
  QelSharedPtr_FakeObjectConstruct(
      &handle, object,
      [](FakeObject* dying, QelAllocator* allocator) {
        ++*dying->destroyed;
        dying->~FakeObject();
        QelAllocatorDeallocate(allocator, dying, sizeof(FakeObject));
      },
      heap);
  return handle;
}

// A fake object built in the caller's storage, which outlives it.
inline QelSharedPtr_FakeObject MakeFakeIn(FakeObject* storage, std::atomic<int>* destroyed) {
  new (storage) FakeObject{destroyed, nullptr};
  QelSharedPtr_FakeObject handle;
  QelSharedPtr_FakeObjectConstruct(
      &handle, storage,
      [](FakeObject* dying, QelAllocator*) {
        ++*dying->destroyed;
        dying->~FakeObject();
      },
      QelAllocatorGetDefault());
  return handle;
}

// Runs the client library around each test.
class ClientLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(ZoketClientInitialize()); }
  void TearDown() override {
    ZoketScriptBridgeObjectIdSweep();
    ZoketClientUninitialize();
  }
};

// The reply to a page's request text ("api/GetVersion", ...), or "(none)"
// when the bridge wrote nothing.
inline std::string Ask(ZoketScriptBridge* bridge, const std::string& request) {
  QelUri uri;
  if (QelUriConstructCStr(&uri, ("http://localhost/" + request).c_str(), QelAllocatorGetDefault()) == nullptr) {
    return "(unparsed)";
  }
  QelString reply;
  QelStringConstructDefault(&reply, QelAllocatorGetDefault());
  ZoketScriptBridgeDispatch(bridge, &uri, &reply);
  std::string text = reply.length != 0 ? std::string(QelStringCStr(&reply), reply.length) : "(none)";
  QelStringDestruct(&reply);
  QelUriDestruct(&uri);
  return text;
}

}  // namespace qel::test

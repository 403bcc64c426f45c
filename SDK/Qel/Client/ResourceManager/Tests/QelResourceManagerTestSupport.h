// What the resource manager's tests share: the module started around each
// test, and small builders of constraint lists and sink records.
#pragma once

#include "Client/ResourceManager/QelConstraintClassRegistry.h"
#include "Client/ResourceManager/QelResourceManagerModule.h"
#include "Client/ResourceManager/QelVideoSink.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace qel::test {

class ResourceManagerModuleTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(QelResourceManagerInitialize()); }
  void TearDown() override { QelResourceManagerUninitialize(); }

  static QelConstraintClassRegistry* Registry() { return QelConstraintClassRegistryGet(); }
};

// Creates a constraint of the class by name on the process-wide registry,
// lets `store` fill its value and appends it to the list, as renderers do.
template <class Store>
void AppendConstraint(QelVector_QelSharedPtr_QelConstraint* list, const char* className, Store store,
                      void* owner = nullptr) {
  QelConstraintClassRegistry* registry = QelConstraintClassRegistryGet();
  QelSharedPtr_QelConstraint* holder = QelConstraintClassRegistryCreateConstraint(registry, className, owner);
  ASSERT_NE(holder, nullptr) << className;
  store(holder->object);
  EXPECT_TRUE(QelVector_QelSharedPtr_QelConstraintPushBack(list, holder));
  QelConstraintClassRegistryDestroyConstraint(registry, holder);
}

inline void AppendPreference(QelVector_QelSharedPtr_QelConstraint* list, QelFloat32 value) {
  AppendConstraint(list, QEL_PREFERENCE_CONSTRAINT,
                   [value](QelConstraint* c) { QelConstraintSetFloat32Value(c, value); });
}

// A sink record of a source key (kind 1) or a slot key (kind 2) with the given
// preference constraints; destroyed with the object.
class SinkRecord {
 public:
  SinkRecord(QelAllocator* allocator, QelUint kind, const char* name, QelUint generation,
             std::initializer_list<QelFloat32> preferences = {}) {
    QelVector_QelSharedPtr_QelConstraint list;
    QelVector_QelSharedPtr_QelConstraintConstructDefault(&list, allocator);
    for (QelFloat32 preference : preferences) AppendPreference(&list, preference);
    QelVideoSinkKey key;
    QelVideoSinkKeyConstruct(&key, kind, name, generation, allocator);
    QelSharedPtr_QelVideoSinkHandle handle;
    EXPECT_NE(QelVideoSinkHandleCreate(&handle, &key, nullptr, allocator), nullptr);
    EXPECT_NE(QelVideoSinkConstraintsConstruct(&record_, &list, &handle, &key, this, allocator), nullptr);
    QelSharedPtr_QelVideoSinkHandleDestruct(&handle);
    QelVideoSinkKeyDestruct(&key);
    QelVector_QelSharedPtr_QelConstraintDestruct(&list);
  }
  ~SinkRecord() { QelVideoSinkConstraintsDestruct(&record_); }
  SinkRecord(const SinkRecord&) = delete;
  SinkRecord& operator=(const SinkRecord&) = delete;

  QelVideoSinkConstraints* get() { return &record_; }

 private:
  QelVideoSinkConstraints record_;
};

}  // namespace qel::test

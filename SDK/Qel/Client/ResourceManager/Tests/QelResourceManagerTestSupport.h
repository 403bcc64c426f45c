// What the resource manager's tests share: the module started around each
// test, and small builders of constraint lists and sink records.
#pragma once

#include "Client/ResourceManager/QelConstraintClassRegistry.h"
#include "Client/ResourceManager/QelResourceManagerConstraints.h"
#include "Client/ResourceManager/QelResourceManagerModule.h"
#include "Client/ResourceManager/QelVideoSink.h"
#include "Os/QelLog.h"
#include "Os/QelLogConsumer.h"
#include "Os/QelProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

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

// One capability: a size with one frame-interval range (longest, shortest).
struct CapabilitySpec {
  QelUint width;
  QelUint height;
  QelInt64 maxInterval;
  QelInt64 minInterval;
};

// A video source record with an id, a tag, optional preference and
// capabilities; destroyed with the object.
class SourceRecord {
 public:
  SourceRecord(QelAllocator* allocator, const char* id, QelUint tag, std::initializer_list<CapabilitySpec> caps = {}) {
    QelVideoSourceConstraintsConstruct(&record_, allocator);
    QelString name;
    QelStringConstructCStr(&name, id, allocator);
    EXPECT_TRUE(QelVideoSourceConstraintsSetSourceId(&record_, &name));
    QelStringDestruct(&name);
    QelVideoSourceConstraintsSetSourceTag(&record_, tag);
    if (caps.size() == 0) return;
    QelVector_QelVideoCapability list;
    QelVector_QelVideoCapabilityConstructDefault(&list, allocator);
    for (const CapabilitySpec& c : caps) {
      QelVector_QelTimeRange ranges;
      QelVector_QelTimeRangeConstructDefault(&ranges, allocator);
      const QelTimeRange range = QelVideoCapabilityRangeMake(c.maxInterval, c.minInterval);
      EXPECT_TRUE(QelVector_QelTimeRangePushBack(&ranges, &range));
      QelVideoCapability capability;
      EXPECT_NE(QelVideoCapabilityConstruct(&capability, c.width, c.height, &ranges), nullptr);
      EXPECT_TRUE(QelVector_QelVideoCapabilityPushBack(&list, &capability));
      QelVideoCapabilityDestruct(&capability);
      QelVector_QelTimeRangeDestruct(&ranges);
    }
    EXPECT_TRUE(QelVideoSourceConstraintsSetCapabilities(&record_, &list));
    QelVector_QelVideoCapabilityDestruct(&list);
  }
  ~SourceRecord() { QelVideoSourceConstraintsDestruct(&record_); }
  SourceRecord(const SourceRecord&) = delete;
  SourceRecord& operator=(const SourceRecord&) = delete;

  QelVideoSourceConstraints* get() { return &record_; }

 private:
  QelVideoSourceConstraints record_;
};

// A processor of a known score: an Intel core 2 class scores megahertz x cores.
class ProcessorRecord {
 public:
  ProcessorRecord(QelAllocator* allocator, QelUint cores, QelUint megahertz) {
    EXPECT_NE(QelProcessorInfoConstructDefault(&info_, allocator), nullptr);
    QelProcessorInfoSetArchitecture(&info_, QEL_PROCESSORARCHITECTURE_X86);
    QelProcessorInfoSetVendor(&info_, QEL_PROCESSORVENDOR_Intel);
    QelProcessorInfoSetModel(&info_, 16);
    QelProcessorInfoSetLogicalCores(&info_, cores);
    QelProcessorInfoSetSpeed(&info_, megahertz);
  }
  ~ProcessorRecord() { QelProcessorInfoDestruct(&info_); }
  ProcessorRecord(const ProcessorRecord&) = delete;
  ProcessorRecord& operator=(const ProcessorRecord&) = delete;
  const QelProcessorInfo* get() const { return &info_; }

 private:
  QelProcessorInfo info_;
};

// Collects the messages of the manager's three categories while it lives.
class LogCapture {
 public:
  explicit LogCapture(QelAllocator* allocator) {
    QelLogConsumerConstruct(&consumer_, Take, this, allocator);
    for (const char* name : {"QelResourceManager", "QelResourceManagerInputs", "QelResourceManagerUpdates"}) {
      QelLogConsumerSetLevels(&consumer_, QEL_LOG_LEVELMASK_All, QelLogCategoryFind(name));
    }
    QelLogAddConsumer(&consumer_);
  }
  ~LogCapture() {
    QelLogRemoveConsumer(&consumer_);
    QelLogConsumerDestruct(&consumer_);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> Messages() {
    std::lock_guard<std::mutex> hold(mutex_);
    return messages_;
  }
  int Count(const std::string& message) {
    const auto all = Messages();
    return static_cast<int>(std::count(all.begin(), all.end(), message));
  }
  bool Has(const std::string& message) { return Count(message) > 0; }

 private:
  static QelBool Take(QelLogConsumer* consumer, const QelLogRecord* record) {
    auto* self = static_cast<LogCapture*>(consumer->userData);
    std::lock_guard<std::mutex> hold(self->mutex_);
    self->messages_.emplace_back(record->message);
    return true;
  }
  QelLogConsumer consumer_;
  std::mutex mutex_;
  std::vector<std::string> messages_;
};

}  // namespace qel::test

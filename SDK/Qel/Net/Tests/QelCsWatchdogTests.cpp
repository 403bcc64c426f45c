#include "Net/QelCsWatchdog.h"

#include "Os/QelMallocAllocator.h"
#include "Os/QelTimeInline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace qel::test {
namespace {

// Waits until the monotonic clock moved past `since` by more than `span`.
void LetTimePass(QelTime since, QelTime span) {
  for (int i = 0; i < 100000000 && QelTimeGetCurrentMonotonicTime() - since <= span; ++i) {
  }
}

class CsWatchdog : public ::testing::Test {
 protected:
  void SetUp() override {
    QelVector_QelStringConstructDefault(&names_, QelAllocatorGetDefault());
    QelCsWatchdogEnable();
  }
  void TearDown() override {
    for (QelInt id : ids_) QelCsWatchdogUnregisterComponent(id);
    QelCsWatchdogDisable();
    QelVector_QelStringDestruct(&names_);
  }
  QelInt Register(const char* name, QelTime timeout) {
    const QelInt id = QelCsWatchdogRegisterComponent(name, timeout);
    if (id >= 0) ids_.push_back(id);
    return id;
  }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (QelSizeT i = 0; i < QelVector_QelStringSize(&names_); ++i) {
      names.push_back(QelStringCStr(QelVector_QelStringAt(&names_, i)));
    }
    return names;
  }
  std::vector<QelInt> ids_;
  QelVector_QelString names_;
};

TEST_F(CsWatchdog, RegisteredComponentThatNeverReportsFailsAfterItsTimeout) {
  const QelTime start = QelTimeGetCurrentMonotonicTime();
  const QelInt slow = Register("slow", 1000);
  const QelInt patient = Register("patient", 3600LL * 1000000000LL);
  ASSERT_GE(slow, 0);
  ASSERT_GE(patient, 0);
  LetTimePass(start, 2000);
  EXPECT_FALSE(QelCsWatchdogCheck(&names_)) << "disabled components are fine";
  QelCsWatchdogEnableComponent(slow);
  QelCsWatchdogEnableComponent(patient);
  EXPECT_TRUE(QelCsWatchdogCheck(&names_));
  EXPECT_EQ(Names(), std::vector<std::string>{"slow"});
  EXPECT_TRUE(QelCsWatchdogCheck(nullptr));
  QelCsWatchdogSetComponentTimeout(slow, 3600LL * 1000000000LL);
  QelCsWatchdogComponentOk(slow);
  EXPECT_FALSE(QelCsWatchdogCheck(&names_));
  EXPECT_TRUE(Names().empty());
  QelCsWatchdogSetComponentTimeout(slow, 1000);
  LetTimePass(QelTimeGetCurrentMonotonicTime(), 2000);
  QelCsWatchdogDisable();
  EXPECT_FALSE(QelCsWatchdogCheck(&names_)) << "a disabled watchdog reports nothing";
  QelCsWatchdogEnable();
  QelCsWatchdogDisableComponent(slow);
  EXPECT_FALSE(QelCsWatchdogCheck(&names_));
}

TEST_F(CsWatchdog, FiftyComponentsAtMostAndFreedSlotsAreReused) {
  for (int i = 0; i < QEL_CSWATCHDOG_MAX_COMPONENTS; ++i) {
    ASSERT_EQ(Register(("component-" + std::to_string(i)).c_str(), 1000000000), i);
  }
  EXPECT_EQ(QelCsWatchdogRegisterComponent("one too many", 1000000000), -1);
  QelCsWatchdogUnregisterComponent(17);
  EXPECT_EQ(QelCsWatchdogRegisterComponent("again", 1000000000), 17);
  // Out-of-range ids are ignored.
  QelCsWatchdogUnregisterComponent(-1);
  QelCsWatchdogEnableComponent(QEL_CSWATCHDOG_MAX_COMPONENTS);
  QelCsWatchdogComponentOk(1000);
}

TEST_F(CsWatchdog, AliveMarksConcurrency) {
  std::vector<QelInt> components;
  for (int i = 0; i < 4; ++i) {
    components.push_back(Register(("busy-" + std::to_string(i)).c_str(), 3600LL * 1000000000LL));
    QelCsWatchdogEnableComponent(components.back());
  }
  std::atomic<bool> failed = false;
  std::vector<std::thread> workers;
  for (QelInt id : components) {
    // Two writers per component: one of them may find the other busy.
    for (int writer = 0; writer < 2; ++writer) {
      workers.emplace_back([id] {
        for (int i = 0; i < 20000; ++i) QelCsWatchdogComponentOk(id);
      });
    }
  }
  for (int i = 0; i < 2000; ++i) {
    if (QelCsWatchdogCheck(nullptr)) failed = true;
  }
  for (std::thread& worker : workers) worker.join();
  EXPECT_FALSE(failed);
  EXPECT_FALSE(QelCsWatchdogCheck(&names_));
}

}  // namespace
}  // namespace qel::test

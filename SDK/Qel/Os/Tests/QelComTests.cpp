#include "Os/Tests/QelOsTestRuntime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

namespace {

using qel::test::RecordingConsumer;

// Apartments belong to threads: each case runs in a thread of its own.
class QelComApartments : public qel::test::OsRuntimeTest {
 protected:
  template <class Body>
  void InNewThread(Body body) {
    std::thread thread(body);
    thread.join();
  }
};

TEST_F(QelComApartments, EnterAndLeaveBalance) {
  InNewThread([] {
    EXPECT_FALSE(QelComIsInitialized());
    EXPECT_TRUE(QelComEnter(QEL_COMMODE_Multi));
    EXPECT_TRUE(QelComEnter(QEL_COMMODE_Multi));
    QelComLeave();
    EXPECT_TRUE(QelComIsInitialized());
    QelComLeave();
    EXPECT_FALSE(QelComIsInitialized());
  });
}

TEST_F(QelComApartments, EnteringTheOtherModeOrNoModeFails) {
  RecordingConsumer recording("error@QelCom");
  InNewThread([] {
    ASSERT_TRUE(QelComEnter(QEL_COMMODE_Multi));
    EXPECT_FALSE(QelComEnter(QEL_COMMODE_Single));
    EXPECT_FALSE(QelComEnter(QEL_COMMODE_Any));
    QelComLeave();
  });
  ASSERT_EQ(recording.records().size(), 2u);
  EXPECT_EQ(recording.records()[0].message,
            "The current thread is already initialized to a different COM apartment mode.  See CoInitializeEx in "
            "Microsoft's COM Reference Guide for details.");
  EXPECT_EQ(recording.records()[0].function, "QelComEnter");
  EXPECT_EQ(recording.records()[1].message, "Failed to initialize the current thread's COM apartment mode (error=3).");
}

TEST_F(QelComApartments, GuardsConfirmTheModeAndHoldAReference) {
  RecordingConsumer recording("error@QelCom");
  InNewThread([] {
    ASSERT_TRUE(QelComEnter(QEL_COMMODE_Multi));
    QelComGuard guard;
    EXPECT_EQ(QelComGuardConstructWithMode(&guard, QEL_COMMODE_Single), nullptr);
    ASSERT_EQ(QelComGuardConstructWithMode(&guard, QEL_COMMODE_Multi), &guard);
    QelComLeave();
    EXPECT_TRUE(QelComIsInitialized());  // the guard's reference
    QelComGuardDestruct(&guard);
    EXPECT_FALSE(QelComIsInitialized());
  });
  ASSERT_EQ(recording.records().size(), 2u);
  EXPECT_EQ(recording.records()[0].message,
            "The current thread is initialized to the wrong COM apartment mode.  Change the thread's COM apartment "
            "mode to COINIT_APARTMENTTHREADED.  See CoInitializeEx in Microsoft's COM Reference Guide for details.");
  EXPECT_EQ(recording.records()[0].function, "QelComGuardConstructSingle");
  // Leaving with the guard still alive is reported.
  EXPECT_EQ(recording.records()[1].message,
            "QelComLeave executed with 1 QelComGuard's still outstanding (missing QelComGuardDestruct calls?).");
}

TEST_F(QelComApartments, GuardsNeverPutAThreadIntoCom) {
  RecordingConsumer recording("error@QelCom");
  InNewThread([] {
    QelComGuard guard;
    EXPECT_EQ(QelComGuardConstructMulti(&guard), nullptr);
    EXPECT_FALSE(QelComIsInitialized());
    EXPECT_EQ(QelComGuardConstructAny(&guard), nullptr);
  });
  ASSERT_EQ(recording.records().size(), 2u);
  EXPECT_EQ(recording.records()[0].message,
            "The current thread is not initialized to a COM apartment mode.  The thread's COM apartment mode must be "
            "initialized to COINIT_MULTITHREADED.  See CoInitializeEx in Microsoft's COM Reference Guide for "
            "details.");
  EXPECT_EQ(recording.records()[1].message,
            "The current thread is not initialized to a COM apartment mode. See CoInitializeEx in Microsoft's COM "
            "Reference Guide for details.");
  EXPECT_EQ(recording.records()[1].function, "QelComGuardConstructAny");
}

TEST_F(QelComApartments, TheEnvironmentChoosesTheGuardsMode) {
  const struct {
    const char* mode;  // null: unset
    bool any;
  } cases[] = {{"any", true}, {"Any", false}, {"single", false}, {nullptr, false}, {"other", false}};
  for (const auto& c : cases) {
    if (c.mode != nullptr) {
      setenv("ZOKET_COM_MODE", c.mode, 1);
    } else {
      unsetenv("ZOKET_COM_MODE");
    }
    const bool single = c.mode != nullptr && std::string(c.mode) == "single";
    InNewThread([&] {
      ASSERT_TRUE(QelComEnter(single ? QEL_COMMODE_Single : QEL_COMMODE_Multi));
      QelComGuard guard;
      ASSERT_EQ(QelComGuardConstruct(&guard), &guard) << (c.mode ? c.mode : "unset");
      EXPECT_EQ(guard.any, c.any);
      QelComGuardDestruct(&guard);
      EXPECT_TRUE(QelComIsInitialized());
      QelComLeave();
      EXPECT_FALSE(QelComIsInitialized());
    });
  }
  unsetenv("ZOKET_COM_MODE");
}

TEST_F(QelComApartments, UnbalancedUseIsReported) {
  RecordingConsumer recording("error@QelCom");
  InNewThread([] {
    ASSERT_TRUE(QelComEnter(QEL_COMMODE_Multi));
    QelComGuard a, b;
    ASSERT_NE(QelComGuardConstructWithMode(&a, QEL_COMMODE_Multi), nullptr);
    ASSERT_NE(QelComGuardConstructWithMode(&b, QEL_COMMODE_Any), nullptr);
    EXPECT_EQ(QelComGuardConstructWithMode(&b, static_cast<QelComMode>(3)), nullptr);
    QelComLeave();
    QelComGuardDestruct(&a);
    b.any = true;
    QelComGuardDestruct(&b);
    QelComGuardDestruct(&b);
  });
  ASSERT_EQ(recording.records().size(), 2u);
  EXPECT_EQ(recording.records()[0].message,
            "QelComLeave executed with 2 QelComGuard's still outstanding (missing QelComGuardDestruct calls?).");
  EXPECT_EQ(recording.records()[1].message,
            "The current thread called QelComGuardDestruct more times than QelComGuardConstruct[WithMode].");
  EXPECT_EQ(recording.records()[1].function, "QelComGuardDestruct");
}

}  // namespace

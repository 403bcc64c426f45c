// The socket engine: dispatch order and conditions, negative callbacks,
// removal from callbacks and other threads, wake-ups, deadlines, the
// 4096-socket cap and destruction while another thread waits.
#include "Net/QelSocketEngine.h"
#include "Net/Tests/QelNetTestSupport.h"
#include "Os/Tests/QelOsTestRuntime.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <latch>
#include <thread>
#include <vector>

namespace {

using qel::test::LocalAddressOf;
using qel::test::Loopback;

class SocketEngineTest : public qel::test::NetTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    ASSERT_NE(QelSocketEngineConstruct(&engine_, allocator_), nullptr);
  }
  void TearDown() override {
    QelSocketEngineDestruct(&engine_);
    allocator_.ExpectNoLeaks();
    NetTest::TearDown();
  }
  // A bound UDP socket and its address.
  QelSocket Udp(QelSocketAddress* address) {
    QelSocket socket;
    const QelSocketAddress loopback = Loopback(QEL_ADDRESSFAMILY_IPv4);
    EXPECT_NE(QelSocketConstructUdpBound(&socket, &loopback), nullptr);
    *address = LocalAddressOf(&socket);
    return socket;
  }
  void SendTo(QelSocket* from, const QelSocketAddress* to) {
    QelSizeT sent = 0;
    ASSERT_EQ(QelSocketSendTo(from, "x", 1, 0, &sent, to), QEL_SOCKETSTATUS_Ok);
  }
  void Drain(QelSocket* socket) {
    char buffer[64];
    QelSizeT count = 0;
    QelSocketAddress source;
    while (QelSocketReceiveFrom(socket, buffer, sizeof buffer, MSG_DONTWAIT, &count, &source) == QEL_SOCKETSTATUS_Ok) {
    }
  }

  qel::test::CountingAllocator allocator_;
  QelSocketEngine engine_;
};

struct Calls {
  std::vector<std::string> seen;
  static void Record(QelSocketListener*, void* data) { static_cast<Calls*>(data)->seen.push_back("cb"); }
};

TEST_F(SocketEngineTest, ReadableDatagramsRunTheCallbackOnTheCallingThread) {
  QelSocketAddress address;
  QelSocket receiver = Udp(&address);
  QelSocketListener listener;
  QelSocketListenerConstruct(&listener, &receiver);
  int calls = 0;
  auto onReadable = [](QelSocketListener* l, void* data) {
    char buffer[8];
    QelSizeT count = 0;
    QelSocketAddress source;
    EXPECT_EQ(QelSocketReceiveFrom(l->socket, buffer, sizeof buffer, 0, &count, &source), QEL_SOCKETSTATUS_Ok);
    ++*static_cast<int*>(data);
  };
  ASSERT_TRUE(QelSocketListenerSetCallback(&listener, onReadable, QEL_SOCKETCONDITION_Readable, &calls));
  ASSERT_TRUE(QelSocketEngineAddListener(&engine_, &listener));
  EXPECT_EQ(QelSocketEngineExecute(&engine_, 0), QEL_SOCKETENGINE_EXECUTESTATUS_Timeout);
  QelSocketAddress senderAddress;
  QelSocket sender = Udp(&senderAddress);
  SendTo(&sender, &address);
  SendTo(&sender, &address);
  EXPECT_TRUE(qel::test::RunUntil(&engine_, [&] { return calls == 2; }));
  EXPECT_EQ(QelSocketEngineExecute(&engine_, 0), QEL_SOCKETENGINE_EXECUTESTATUS_Timeout);
  EXPECT_TRUE(QelSocketEngineRemoveListener(&engine_, &listener));
  EXPECT_FALSE(QelSocketEngineRemoveListener(&engine_, &listener));
  QelSocketDestruct(&sender);
  QelSocketDestruct(&receiver);
}

TEST_F(SocketEngineTest, DeadlinesInThePastAndZeroPoll) {
  const QelTime now = QelTimeGetCurrentMonotonicTime();
  EXPECT_EQ(QelSocketEngineExecute(&engine_, 0), QEL_SOCKETENGINE_EXECUTESTATUS_Timeout);
  EXPECT_EQ(QelSocketEngineExecute(&engine_, now - 1000000000), QEL_SOCKETENGINE_EXECUTESTATUS_Timeout);
  EXPECT_EQ(QelSocketEngineExecute(&engine_, now + 2000000), QEL_SOCKETENGINE_EXECUTESTATUS_Timeout);
  EXPECT_GE(QelTimeGetCurrentMonotonicTime(), now + 2000000);
}

TEST_F(SocketEngineTest, TwoWakeupsBeforeACycleGiveOneWakeupReturn) {
  QelSocketEngineUserWakeup(&engine_);
  QelSocketEngineUserWakeup(&engine_);
  EXPECT_EQ(QelSocketEngineExecute(&engine_, QEL_TIME_INFINITE), QEL_SOCKETENGINE_EXECUTESTATUS_UserWakeup);
  EXPECT_EQ(QelSocketEngineExecute(&engine_, 0), QEL_SOCKETENGINE_EXECUTESTATUS_Timeout);
}

TEST_F(SocketEngineTest, WakeupFromAnotherThreadEndsAnInfiniteWaitConcurrency) {
  std::latch waiting(1);
  std::thread waker([&] {
    waiting.wait();
    QelSocketEngineUserWakeup(&engine_);
  });
  waiting.count_down();
  EXPECT_EQ(QelSocketEngineExecute(&engine_, QEL_TIME_INFINITE), QEL_SOCKETENGINE_EXECUTESTATUS_UserWakeup);
  waker.join();
}

TEST_F(SocketEngineTest, ListenerCapIsFourThousandNinetySix) {
  QelSocketAddress address;
  QelSocket socket = Udp(&address);
  std::vector<QelSocketListener> listeners(QEL_SOCKETENGINE_MAX_SOCKETS + 1);
  for (QelUint i = 0; i < QEL_SOCKETENGINE_MAX_SOCKETS; ++i) {
    QelSocketListenerConstruct(&listeners[i], &socket);
    ASSERT_TRUE(QelSocketEngineAddListener(&engine_, &listeners[i])) << i;
  }
  QelSocketListener& extra = listeners[QEL_SOCKETENGINE_MAX_SOCKETS];
  QelSocketListenerConstruct(&extra, &socket);
  EXPECT_FALSE(QelSocketEngineAddListener(&engine_, &extra));
  EXPECT_EQ(QelSocketEngineExecute(&engine_, 0), QEL_SOCKETENGINE_EXECUTESTATUS_Timeout);
  ASSERT_TRUE(QelSocketEngineRemoveListener(&engine_, &listeners[7]));
  EXPECT_TRUE(QelSocketEngineAddListener(&engine_, &extra));
  for (QelSocketListener& listener : listeners) QelSocketListenerDestruct(&listener);
  EXPECT_EQ(engine_.listenerCount, 0u);
  QelSocketDestruct(&socket);
}

TEST_F(SocketEngineTest, ARefusedNonBlockingConnectReportsConnectedWithItsError) {
  for (QelUint family : {QEL_ADDRESSFAMILY_IPv4, QEL_ADDRESSFAMILY_IPv6}) {
    QelSocket probe, client;
    const QelSocketAddress loopback = Loopback(family);
    ASSERT_NE(QelSocketConstructTcpBound(&probe, &loopback), nullptr);
    const QelSocketAddress closed = LocalAddressOf(&probe);  // bound, never listening
    ASSERT_NE(QelSocketConstructTcp(&client, family), nullptr);
    ASSERT_EQ(QelSocketSetNonBlocking(&client), QEL_SOCKETSTATUS_Ok);
    const QelSocketStatus started = QelSocketConnect(&client, &closed);
    ASSERT_TRUE(started == QEL_SOCKETSTATUS_InProgress || started == QEL_SOCKETSTATUS_ConnectionRefused) << started;
    QelSocketListener listener;
    QelSocketListenerConstruct(&listener, &client);
    QelSocketStatus outcome = QEL_SOCKETSTATUS_Ok;
    auto connected = [](QelSocketListener* l, void* data) {
      *static_cast<QelSocketStatus*>(data) = QelSocketGetError(l->socket);
      QelSocketListenerSetCallback(l, nullptr, QEL_SOCKETCONDITION_Connected, nullptr);
    };
    ASSERT_TRUE(QelSocketListenerSetCallback(&listener, connected, QEL_SOCKETCONDITION_Connected, &outcome));
    ASSERT_TRUE(QelSocketEngineAddListener(&engine_, &listener));
    if (started == QEL_SOCKETSTATUS_InProgress) {
      EXPECT_TRUE(qel::test::RunUntil(&engine_, [&] { return outcome != QEL_SOCKETSTATUS_Ok; }));
      EXPECT_EQ(outcome, QEL_SOCKETSTATUS_ConnectionRefused);
    }
    QelSocketListenerDestruct(&listener);
    QelSocketDestruct(&client);
    QelSocketDestruct(&probe);
  }
}

TEST_F(SocketEngineTest, WritableAndConnectedExcludeEachOther) {
  QelSocketAddress address;
  QelSocket socket = Udp(&address);
  QelSocketListener listener;
  QelSocketListenerConstruct(&listener, &socket);
  Calls calls;
  ASSERT_TRUE(QelSocketListenerSetCallback(&listener, Calls::Record, QEL_SOCKETCONDITION_Writable, &calls));
  EXPECT_FALSE(QelSocketListenerSetCallback(&listener, Calls::Record, QEL_SOCKETCONDITION_Connected, &calls));
  ASSERT_TRUE(QelSocketListenerSetCallback(&listener, nullptr, QEL_SOCKETCONDITION_Writable, nullptr));
  ASSERT_TRUE(QelSocketListenerSetCallback(&listener, Calls::Record, QEL_SOCKETCONDITION_Connected, &calls));
  EXPECT_FALSE(QelSocketListenerSetCallback(&listener, Calls::Record, QEL_SOCKETCONDITION_Writable, &calls));
  EXPECT_FALSE(QelSocketListenerSetNegativeCallback(&listener, Calls::Record, QEL_SOCKETCONDITION_Readable, &calls));
  QelSocketDestruct(&socket);
}

// Records the order of callbacks of several listeners and lets one act.
struct Script {
  std::vector<int> order;
  std::vector<QelSocketListener>* listeners = nullptr;
  QelSocketEngine* engine = nullptr;
  int removeOwnAt = -1;
  int removeOtherAt = -1;
  int other = -1;
};

struct Tag {
  Script* script;
  int index;
};

void Step(QelSocketListener* listener, void* data) {
  Tag* tag = static_cast<Tag*>(data);
  Script* script = tag->script;
  script->order.push_back(tag->index);
  if (tag->index == script->removeOwnAt) {
    EXPECT_TRUE(QelSocketEngineRemoveListener(script->engine, listener));
  }
  if (tag->index == script->removeOtherAt) {
    EXPECT_TRUE(QelSocketEngineRemoveListener(script->engine, &(*script->listeners)[script->other]));
  }
}

class DispatchTest : public SocketEngineTest {
 protected:
  // Three writable UDP sockets, each listener armed for writable.
  void Arm(Script* script) {
    listeners_.resize(3);
    sockets_.resize(3);
    tags_.resize(3);
    script->listeners = &listeners_;
    script->engine = &engine_;
    for (int i = 0; i < 3; ++i) {
      QelSocketAddress address;
      sockets_[i] = Udp(&address);
      tags_[i] = {script, i};
      QelSocketListenerConstruct(&listeners_[i], &sockets_[i]);
      ASSERT_TRUE(QelSocketListenerSetCallback(&listeners_[i], Step, QEL_SOCKETCONDITION_Writable, &tags_[i]));
      ASSERT_TRUE(QelSocketEngineAddListener(&engine_, &listeners_[i]));
    }
  }
  void TearDown() override {
    for (QelSocketListener& listener : listeners_) QelSocketListenerDestruct(&listener);
    for (QelSocket& socket : sockets_) QelSocketDestruct(&socket);
    SocketEngineTest::TearDown();
  }
  std::vector<QelSocketListener> listeners_;
  std::vector<QelSocket> sockets_;
  std::vector<Tag> tags_;
};

TEST_F(DispatchTest, ListenersRunInTheOrderTheyWereAdded) {
  Script script;
  Arm(&script);
  EXPECT_EQ(QelSocketEngineExecute(&engine_, 0), QEL_SOCKETENGINE_EXECUTESTATUS_Normal);
  EXPECT_EQ(script.order, (std::vector<int>{0, 1, 2}));
}

TEST_F(DispatchTest, ACallbackRemovingItsOwnListenerOrTheNextOne) {
  Script script;
  script.removeOwnAt = 0;
  script.removeOtherAt = 0;
  script.other = 1;
  Arm(&script);
  EXPECT_EQ(QelSocketEngineExecute(&engine_, 0), QEL_SOCKETENGINE_EXECUTESTATUS_Normal);
  EXPECT_EQ(script.order, (std::vector<int>{0, 2}));
  script.order.clear();
  EXPECT_EQ(QelSocketEngineExecute(&engine_, 0), QEL_SOCKETENGINE_EXECUTESTATUS_Normal);
  EXPECT_EQ(script.order, (std::vector<int>{2}));
}

TEST_F(SocketEngineTest, NegativeCallbacksRunInCyclesWithoutTheCondition) {
  QelSocketAddress address;
  QelSocket socket = Udp(&address);
  QelSocketListener listener;
  QelSocketListenerConstruct(&listener, &socket);
  int readable = 0, notReadable = 0;
  auto count = [](QelSocketListener* l, void* data) {
    char byte;
    QelSizeT n;
    QelSocketAddress from;
    QelSocketReceiveFrom(l->socket, &byte, 1, MSG_DONTWAIT, &n, &from);
    ++*static_cast<int*>(data);
  };
  auto countNegative = [](QelSocketListener*, void* data) { ++*static_cast<int*>(data); };
  ASSERT_TRUE(QelSocketListenerSetCallback(&listener, count, QEL_SOCKETCONDITION_Readable, &readable));
  ASSERT_TRUE(
      QelSocketListenerSetNegativeCallback(&listener, countNegative, QEL_SOCKETCONDITION_Readable, &notReadable));
  ASSERT_TRUE(QelSocketEngineAddListener(&engine_, &listener));
  EXPECT_EQ(QelSocketEngineExecute(&engine_, 0), QEL_SOCKETENGINE_EXECUTESTATUS_Timeout);
  EXPECT_EQ(notReadable, 1);
  SendTo(&socket, &address);
  EXPECT_TRUE(qel::test::RunUntil(&engine_, [&] { return readable == 1; }));
  EXPECT_EQ(notReadable, 1);
  EXPECT_EQ(QelSocketEngineExecute(&engine_, 0), QEL_SOCKETENGINE_EXECUTESTATUS_Timeout);
  EXPECT_EQ(notReadable, 2);
  // Clearing the callback clears its negative callback too.
  ASSERT_TRUE(QelSocketListenerSetCallback(&listener, nullptr, QEL_SOCKETCONDITION_Readable, nullptr));
  EXPECT_EQ(QelSocketEngineExecute(&engine_, 0), QEL_SOCKETENGINE_EXECUTESTATUS_Timeout);
  EXPECT_EQ(notReadable, 2);
  QelSocketListenerDestruct(&listener);
  QelSocketDestruct(&socket);
}

TEST_F(SocketEngineTest, AListenerAddedDuringACycleIsWatchedFromTheNext) {
  QelSocketAddress address;
  QelSocket first = Udp(&address), second = Udp(&address);
  QelSocketListener adder, added;
  QelSocketListenerConstruct(&adder, &first);
  QelSocketListenerConstruct(&added, &second);
  struct State {
    QelSocketEngine* engine;
    QelSocketListener* added;
    int writable = 0;
    int notReadable = 0;
  } state{&engine_, &added};
  auto add = [](QelSocketListener* l, void* data) {
    State* s = static_cast<State*>(data);
    EXPECT_TRUE(QelSocketEngineAddListener(s->engine, s->added));
    QelSocketListenerSetCallback(l, nullptr, QEL_SOCKETCONDITION_Writable, nullptr);
  };
  auto writable = [](QelSocketListener*, void* data) { ++static_cast<State*>(data)->writable; };
  auto notReadable = [](QelSocketListener*, void* data) { ++static_cast<State*>(data)->notReadable; };
  auto readable = [](QelSocketListener*, void*) {};
  ASSERT_TRUE(QelSocketListenerSetCallback(&added, writable, QEL_SOCKETCONDITION_Writable, &state));
  ASSERT_TRUE(QelSocketListenerSetCallback(&added, readable, QEL_SOCKETCONDITION_Readable, &state));
  ASSERT_TRUE(QelSocketListenerSetNegativeCallback(&added, notReadable, QEL_SOCKETCONDITION_Readable, &state));
  ASSERT_TRUE(QelSocketListenerSetCallback(&adder, add, QEL_SOCKETCONDITION_Writable, &state));
  ASSERT_TRUE(QelSocketEngineAddListener(&engine_, &adder));
  EXPECT_EQ(QelSocketEngineExecute(&engine_, 0), QEL_SOCKETENGINE_EXECUTESTATUS_Normal);
  EXPECT_EQ(state.writable + state.notReadable, 0);
  EXPECT_EQ(QelSocketEngineExecute(&engine_, 0), QEL_SOCKETENGINE_EXECUTESTATUS_Normal);
  EXPECT_EQ(state.writable, 1);
  EXPECT_EQ(state.notReadable, 1);
  QelSocketListenerDestruct(&adder);
  QelSocketListenerDestruct(&added);
  QelSocketDestruct(&first);
  QelSocketDestruct(&second);
}

TEST_F(SocketEngineTest, PacketInfoCallbacksDrainWithoutSleeping) {
  QelSocketAddress address;
  QelSocket socket = Udp(&address);
  QelSocketListener listener;
  QelSocketListenerConstruct(&listener, &socket);
  std::vector<QelSocketPacketInfo> infos;
  auto onPacket = [](QelSocketListener* l, const QelSocketPacketInfo* info, void* data) {
    char byte;
    QelSizeT n;
    QelSocketAddress from;
    QelSocketReceiveFrom(l->socket, &byte, 1, MSG_DONTWAIT, &n, &from);
    static_cast<std::vector<QelSocketPacketInfo>*>(data)->push_back(*info);
  };
  ASSERT_TRUE(QelSocketListenerSetCallbackWithPacketInfo(&listener, onPacket, QEL_SOCKETCONDITION_Readable, &infos));
  ASSERT_TRUE(QelSocketEngineAddListener(&engine_, &listener));
  EXPECT_EQ(QelSocketEngineExecute(&engine_, 0), QEL_SOCKETENGINE_EXECUTESTATUS_Timeout);
  SendTo(&socket, &address);
  SendTo(&socket, &address);
  ASSERT_TRUE(qel::test::RunUntil(&engine_, [&] { return infos.size() == 2; }));
  EXPECT_EQ(engine_.packetInfoCount, 1u);
  // Consecutive triggers keep the start of their run.
  EXPECT_EQ(infos[1].runStart, infos[0].runStart);
  EXPECT_LE(infos[0].previousWaitReturn, infos[0].callbackStart);
  EXPECT_GE(infos[0].delayBound, 0);
  // After a trigger the next wait polls, even with an infinite deadline.
  EXPECT_EQ(QelSocketEngineExecute(&engine_, QEL_TIME_INFINITE), QEL_SOCKETENGINE_EXECUTESTATUS_Timeout);
  QelSocketListenerDestruct(&listener);
  EXPECT_EQ(engine_.packetInfoCount, 0u);
  QelSocketDestruct(&socket);
}

TEST_F(SocketEngineTest, SlowCallbacksAreWarnedAbout) {
  qel::test::RecordingConsumer log("warning@QelSocketEngine");
  QelSocketAddress address;
  QelSocket socket = Udp(&address);
  QelSocketListener listener;
  QelSocketListenerConstruct(&listener, &socket);
  auto slow = [](QelSocketListener*, void*) { std::this_thread::sleep_for(std::chrono::milliseconds(60)); };
  ASSERT_TRUE(QelSocketListenerSetCallback(&listener, slow, QEL_SOCKETCONDITION_Writable, nullptr));
  ASSERT_TRUE(QelSocketEngineAddListener(&engine_, &listener));
  EXPECT_EQ(QelSocketEngineExecute(&engine_, 0), QEL_SOCKETENGINE_EXECUTESTATUS_Normal);
  ASSERT_FALSE(log.records().empty());
  EXPECT_TRUE(
      qel::test::Matches(log.records().back().message,
                         "Socket engine * execution of socket listener * writable, cb=* \\[plain\\], userData=* "
                         "took *.* ms"));
  QelSocketListenerDestruct(&listener);
  QelSocketDestruct(&socket);
}

TEST_F(SocketEngineTest, RemovalWaitsForTheRunningCallbackConcurrency) {
  QelSocketAddress address;
  QelSocket socket = Udp(&address);
  QelSocketListener listener;
  QelSocketListenerConstruct(&listener, &socket);
  struct Shared {
    std::latch entered{1};
    std::atomic<bool> finished{false};
  } shared;
  auto busy = [](QelSocketListener*, void* data) {
    Shared* s = static_cast<Shared*>(data);
    if (s->finished) return;
    s->entered.count_down();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    s->finished = true;
  };
  ASSERT_TRUE(QelSocketListenerSetCallback(&listener, busy, QEL_SOCKETCONDITION_Writable, &shared));
  ASSERT_TRUE(QelSocketEngineAddListener(&engine_, &listener));
  std::thread engineThread([&] { QelSocketEngineExecute(&engine_, 0); });
  shared.entered.wait();
  EXPECT_TRUE(QelSocketEngineRemoveListener(&engine_, &listener));
  EXPECT_TRUE(shared.finished);
  engineThread.join();
  QelSocketDestruct(&socket);
}

TEST_F(SocketEngineTest, ListenersAddedFromAnotherThreadWakeTheWaitConcurrency) {
  QelSocketAddress address;
  QelSocket socket = Udp(&address);
  QelSocketListener listener;
  QelSocketListenerConstruct(&listener, &socket);
  std::atomic<int> calls{0};
  auto once = [](QelSocketListener* l, void* data) {
    ++*static_cast<std::atomic<int>*>(data);
    QelSocketListenerSetCallback(l, nullptr, QEL_SOCKETCONDITION_Writable, nullptr);
  };
  ASSERT_TRUE(QelSocketListenerSetCallback(&listener, once, QEL_SOCKETCONDITION_Writable, &calls));
  {
    qel::test::EngineThread running(&engine_);
    ASSERT_TRUE(QelSocketEngineAddListener(&engine_, &listener));
    for (int i = 0; i < 500 && calls == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_TRUE(QelSocketEngineRemoveListener(&engine_, &listener));
  }
  EXPECT_EQ(calls, 1);
  QelSocketDestruct(&socket);
}

// The owner's thread changes callbacks while another thread takes the
// listener off its running engine: each change lands either under the
// engine's lock or, once removed, on the idle listener (the sanitizers' thread
// mode reports any unguarded read of the listener's engine).
TEST_F(SocketEngineTest, CallbacksChangeWhileAnotherThreadRemovesTheListenerConcurrency) {
  QelSocketAddress address;
  QelSocket socket = Udp(&address);
  QelSocketListener listener;
  QelSocketListenerConstruct(&listener, &socket);
  auto idle = [](QelSocketListener*, void*) {};
  qel::test::EngineThread running(&engine_);
  for (int round = 0; round < 100; ++round) {
    ASSERT_TRUE(QelSocketEngineAddListener(&engine_, &listener));
    std::latch started{1};
    std::thread owner([&] {
      started.count_down();
      for (int i = 0; i < 50; ++i) {
        EXPECT_TRUE(QelSocketListenerSetCallback(&listener, idle, QEL_SOCKETCONDITION_Readable, nullptr));
        EXPECT_TRUE(QelSocketListenerSetCallback(&listener, nullptr, QEL_SOCKETCONDITION_Readable, nullptr));
      }
    });
    started.wait();
    EXPECT_TRUE(QelSocketEngineRemoveListener(&engine_, &listener));
    owner.join();
  }
  running.Stop();
  QelSocketDestruct(&socket);
}

TEST(SocketEngineLifeTest, DestructionWaitsForTheCycleOfAnotherThreadConcurrency) {
  ASSERT_TRUE(QelTransportInitialize());
  QelSocketEngine engine;
  ASSERT_NE(QelSocketEngineConstruct(&engine, QelAllocatorGetDefault()), nullptr);
  std::atomic<QelInt> result{-1};
  std::thread waiter([&] { result = QelSocketEngineExecute(&engine, QEL_TIME_INFINITE); });
  for (int i = 0; i < 500; ++i) {
    {
      qel::MutexLock lock(&engine.lock);
      if (engine.state == QEL_SOCKETENGINE_STATE_Waiting) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  QelSocketEngineDestruct(&engine);
  waiter.join();
  EXPECT_EQ(result, QEL_SOCKETENGINE_EXECUTESTATUS_Destructed);
  QelTransportUninitialize();
}

TEST_F(SocketEngineTest, ConstructionFailuresUndoEverything) {
  qel::test::RefusingAllocator refusing(1);
  QelSocketEngine engine;
  EXPECT_EQ(QelSocketEngineConstruct(&engine, refusing), nullptr);
  refusing.ExpectNoLeaks();
}

}  // namespace

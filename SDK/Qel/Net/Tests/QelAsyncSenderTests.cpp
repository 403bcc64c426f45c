// The asynchronous sender over a loopback TCP pair driven by an engine on the
// test's thread: partial writes and congestion, the buffer bound, data queued
// before the connection is connected, graceful close, errors and destruction.
#include "Net/QelAsyncSender.h"
#include "Net/QelSocketEngine.h"
#include "Net/Tests/QelNetTestSupport.h"
#include "Os/Tests/QelOsTestRuntime.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Closes {
  std::vector<QelInt> statuses;
  static void Record(QelAsyncSender* sender, QelInt status) {
    static_cast<Closes*>(sender->owner)->statuses.push_back(status);
  }
};

class AsyncSenderTest : public qel::test::NetTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    ASSERT_NE(QelSocketEngineConstruct(&engine_, allocator_), nullptr);
    ASSERT_TRUE(pair_.Open(QEL_ADDRESSFAMILY_IPv4));
    QelSocketListenerConstruct(&listener_, &pair_.client);
    ASSERT_TRUE(QelSocketEngineAddListener(&engine_, &listener_));
    ASSERT_NE(QelAsyncSenderConstruct(&sender_, nullptr, Closes::Record, &closes_, allocator_), nullptr);
  }
  void TearDown() override {
    QelAsyncSenderDestruct(&sender_);
    QelSocketListenerDestruct(&listener_);
    QelSocketEngineDestruct(&engine_);
    allocator_.ExpectNoLeaks();
    NetTest::TearDown();
  }
  bool Send(const std::string& bytes) {
    const QelTransportBuffer piece{bytes.data(), bytes.size()};
    return QelAsyncSenderSendMsg(&sender_, &piece, 1);
  }
  // Reads whatever the server side has.
  void Read() {
    char buffer[65536];
    QelSizeT count = 0;
    while (QelSocketReceive(&pair_.server, buffer, sizeof buffer, 0, &count) == QEL_SOCKETSTATUS_Ok && count > 0) {
      received_.append(buffer, count);
    }
  }
  // Engine cycles until the sender's buffer is empty, reading after each
  // cycle only when told to (a peer that does not read congests the socket).
  bool Flush(bool reading) {
    for (int i = 0; i < 5000 && !QelStringIsEmpty(&sender_.buffer); ++i) {
      QelSocketEngineExecute(&engine_, QelTimeGetCurrentMonotonicTime() + 2000000);
      if (reading) Read();
    }
    Read();
    return QelStringIsEmpty(&sender_.buffer);
  }
  // Reads until `size` bytes arrived, up to 5 s: what the sender handed to
  // its socket may still be on its way over loopback on a busy machine.
  void ReadUntil(std::size_t size) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (received_.size() < size && std::chrono::steady_clock::now() < deadline) {
      Read();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  qel::test::CountingAllocator allocator_;
  QelSocketEngine engine_;
  qel::test::TcpPair pair_;
  QelSocketListener listener_;
  QelAsyncSender sender_;
  Closes closes_;
  std::string received_;
};

TEST_F(AsyncSenderTest, DataQueuedBeforeTheListenerGoOutInOrder) {
  ASSERT_TRUE(Send("first "));
  ASSERT_TRUE(Send("second"));
  EXPECT_EQ(QelSocketEngineExecute(&engine_, 0), QEL_SOCKETENGINE_EXECUTESTATUS_Timeout);
  ASSERT_TRUE(QelAsyncSenderSetSocketListener(&sender_, &listener_));
  ASSERT_TRUE(Flush(true));
  ReadUntil(12);
  EXPECT_EQ(received_, "first second");
  // Idle: the socket is no longer watched for writing.
  EXPECT_FALSE(listener_.entries[QEL_SOCKETCONDITION_Writable].callback.plain != nullptr);
}

TEST_F(AsyncSenderTest, PartialWritesAndCongestionKeepEveryByteInOrder) {
  qel::test::RecordingConsumer log("warning@QelTransport info@QelTransport");
  ASSERT_EQ(QelSocketSetSendBufferSize(&pair_.client, 65536), QEL_SOCKETSTATUS_Ok);
  ASSERT_EQ(QelSocketSetReceiveBufferSize(&pair_.server, 65536), QEL_SOCKETSTATUS_Ok);
  ASSERT_TRUE(QelAsyncSenderSetSocketListener(&sender_, &listener_));
  std::string expected;
  for (int i = 0; i < 64; ++i) {
    const std::string message(65536 + i, static_cast<char>('A' + i % 26));
    ASSERT_TRUE(Send(message));
    expected += message;
  }
  // The peer does not read: the socket fills and the sender reports congestion.
  for (int i = 0; i < 20; ++i) QelSocketEngineExecute(&engine_, QelTimeGetCurrentMonotonicTime() + 2000000);
  ASSERT_FALSE(QelStringIsEmpty(&sender_.buffer));
  auto count = [&](const char* text) {
    int n = 0;
    for (const auto& record : log.records()) n += record.message.find(text) != std::string::npos;
    return n;
  };
  EXPECT_GE(count("congested"), 1);
  ASSERT_TRUE(Flush(true));
  ReadUntil(expected.size());
  EXPECT_TRUE(received_ == expected);
  // Each congestion is reported once when it starts and once when it clears.
  EXPECT_EQ(count("congestion cleared"), count("congested"));
}

TEST_F(AsyncSenderTest, TheBufferBoundRefusesWholeMessages) {
  const std::string nearlyAll(QEL_ASYNCSENDER_DEFAULT_MAX_BUFFER_SIZE - 1, 'x');
  ASSERT_TRUE(Send(nearlyAll));
  EXPECT_FALSE(Send("yz"));
  EXPECT_EQ(QelStringLength(&sender_.buffer), nearlyAll.size());
  EXPECT_TRUE(Send("y"));
  ASSERT_TRUE(QelAsyncSenderSetMaxBufferSize(&sender_, 16));
  EXPECT_FALSE(Send("more"));
}

TEST_F(AsyncSenderTest, GracefulCloseSendsFirst) {
  ASSERT_TRUE(QelAsyncSenderSetSocketListener(&sender_, &listener_));
  ASSERT_TRUE(Send("last words"));
  QelAsyncSenderClose(&sender_);
  EXPECT_TRUE(closes_.statuses.empty());
  EXPECT_FALSE(Send("too late"));
  ASSERT_TRUE(Flush(true));
  ReadUntil(10);
  EXPECT_EQ(received_, "last words");
  EXPECT_EQ(closes_.statuses, std::vector<QelInt>{0});
  QelAsyncSenderClose(&sender_);
  QelAsyncSenderAbort(&sender_);
  EXPECT_EQ(closes_.statuses, std::vector<QelInt>{0});
}

TEST_F(AsyncSenderTest, AResetPeerClosesWithItsStatus) {
  ASSERT_TRUE(QelAsyncSenderSetSocketListener(&sender_, &listener_));
  const linger abortive{1, 0};
  ASSERT_EQ(setsockopt(pair_.server.handle, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive), 0);
  QelSocketDestruct(&pair_.server);
  for (int i = 0; i < 100 && closes_.statuses.empty(); ++i) {
    Send(std::string(1024, 'x'));
    QelSocketEngineExecute(&engine_, QelTimeGetCurrentMonotonicTime() + 2000000);
  }
  ASSERT_EQ(closes_.statuses.size(), 1u);
  EXPECT_TRUE(closes_.statuses[0] == QEL_SOCKETSTATUS_ConnectionReset ||
              closes_.statuses[0] == QEL_SOCKETSTATUS_SocketShutDown)
      << closes_.statuses[0];
  EXPECT_FALSE(Send("after"));
}

TEST_F(AsyncSenderTest, DestroyingWithDataWaitingDiscardsThem) {
  qel::test::RecordingConsumer log("warning@QelTransport");
  ASSERT_TRUE(Send("never sent"));
  QelAsyncSenderDestruct(&sender_);
  ASSERT_EQ(log.records().size(), 1u);
  EXPECT_TRUE(qel::test::Matches(log.records()[0].message,
                                 "Async sender being destructed. Waited for *.* ms to send 10 bytes"));
  EXPECT_EQ(closes_.statuses, std::vector<QelInt>{0});
  ASSERT_NE(QelAsyncSenderConstruct(&sender_, nullptr, Closes::Record, &closes_, allocator_), nullptr);
}

}  // namespace

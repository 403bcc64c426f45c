// The transport plug-in helpers: socket start with and without a pending
// completion, completions nobody waits for, and address texts.
#include "Net/QelTransportPlugIn.h"
#include "Net/Tests/QelNetTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

class TransportPlugInTest : public qel::test::NetTest {};

// A socket whose asynchronous start answers with a chosen state and, when
// pending, completes from another thread.
struct TestSocket {
  QelTransportSocketBase base;
  QelInt answer = 1;
  std::thread completer;
};

struct TestReceiver {
  QelTransportReceiver base;
  int completions = 0;
  QelUint8 success = 0;
  QelInt status = -1;
};

QelBool StartAsync(QelTransportSocketBase* socket, QelTransportReceiver* receiver, QelInt* state, QelInt* status) {
  TestSocket* self = reinterpret_cast<TestSocket*>(socket);
  *state = self->answer;
  *status = 0;
  if (self->answer == 2) {
    self->completer =
        std::thread([socket, receiver] { QelTransportSocketReportStartComplete(receiver, socket, 0, 9); });
  }
  return true;
}

QelBool Start(QelTransportSocketBase*, QelTransportReceiver*, QelInt* status) {
  *status = 21;
  return false;
}

void StartComplete(QelTransportReceiver* receiver, QelTransportSocketBase*, QelUint8 success, QelInt status) {
  TestReceiver* self = reinterpret_cast<TestReceiver*>(receiver);
  ++self->completions;
  self->success = success;
  self->status = status;
}

QelTransportSocketPlugIn SocketTable(bool asynchronous) {
  QelTransportSocketPlugIn table;
  QelTransportSocketPlugInConstruct(&table, asynchronous ? nullptr : Start, asynchronous ? StartAsync : nullptr,
                                    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr);
  return table;
}

QelTransportReceiverPlugIn ReceiverTable() {
  QelTransportReceiverPlugIn table;
  return *QelTransportReceiverPlugInConstruct(&table, nullptr, StartComplete, nullptr, nullptr, nullptr, nullptr,
                                              nullptr);
}

TEST_F(TransportPlugInTest, SynchronousStartAnswersAtOnce) {
  const QelTransportSocketPlugIn table = SocketTable(false);
  TestSocket socket;
  ASSERT_NE(QelTransportSocketBaseConstruct(&socket.base, &table), nullptr);
  QelInt status = 0;
  EXPECT_FALSE(QelTransportSocketStart(&socket.base, nullptr, &status));
  EXPECT_EQ(status, 21);
  QelTransportSocketBaseDestruct(&socket.base);
}

TEST_F(TransportPlugInTest, PendingStartWaitsForTheCompletionConcurrency) {
  const QelTransportSocketPlugIn table = SocketTable(true);
  const QelTransportReceiverPlugIn receiverTable = ReceiverTable();
  TestReceiver receiver{{&receiverTable}};
  for (QelInt answer : {1, 2}) {
    TestSocket socket;
    socket.answer = answer;
    ASSERT_NE(QelTransportSocketBaseConstruct(&socket.base, &table), nullptr);
    QelInt status = -1;
    const QelBool started = QelTransportSocketStart(&socket.base, &receiver.base, &status);
    if (socket.completer.joinable()) socket.completer.join();
    EXPECT_EQ(started, answer == 1);
    EXPECT_EQ(status, answer == 1 ? 0 : 9);
    if (answer == 2) {
      EXPECT_EQ(socket.base.pendingStart, nullptr);  // the completion took it
    }
    QelTransportSocketBaseDestruct(&socket.base);
  }
  EXPECT_EQ(receiver.completions, 0);
}

// A socket whose start makes it live at once: its network thread delivers a
// first event whose receiver destroys the socket, all before StartAsync
// returns (when pending, after completing the start).
QelBool StartAsyncThenDestroyed(QelTransportSocketBase* socket, QelTransportReceiver* receiver, QelInt* state,
                                QelInt* status) {
  TestSocket* self = reinterpret_cast<TestSocket*>(socket);
  *state = self->answer;
  *status = 0;
  std::thread([self, socket, receiver] {
    if (self->answer == 2) QelTransportSocketReportStartComplete(receiver, socket, 1, 0);
    QelTransportSocketBaseDestruct(socket);
    delete self;
  }).join();
  return true;
}

TEST_F(TransportPlugInTest, AStartDoesNotTouchASocketItsReceiverDestroyedConcurrency) {
  QelTransportSocketPlugIn table = SocketTable(true);
  table.StartAsync = StartAsyncThenDestroyed;
  const QelTransportReceiverPlugIn receiverTable = ReceiverTable();
  TestReceiver receiver{{&receiverTable}};
  for (QelInt answer : {1, 2}) {
    SCOPED_TRACE(answer);
    TestSocket* socket = new TestSocket;
    socket->answer = answer;
    ASSERT_NE(QelTransportSocketBaseConstruct(&socket->base, &table), nullptr);
    QelInt status = -1;
    EXPECT_TRUE(QelTransportSocketStart(&socket->base, &receiver.base, &status));
    EXPECT_EQ(status, 0);
  }
  EXPECT_EQ(receiver.completions, 0);
}

TEST_F(TransportPlugInTest, ACompletionNobodyWaitsForReachesTheReceiver) {
  const QelTransportSocketPlugIn table = SocketTable(true);
  const QelTransportReceiverPlugIn receiverTable = ReceiverTable();
  TestReceiver receiver{{&receiverTable}};
  TestSocket socket;
  ASSERT_NE(QelTransportSocketBaseConstruct(&socket.base, &table), nullptr);
  QelTransportSocketReportStartComplete(&receiver.base, &socket.base, 1, 0);
  EXPECT_EQ(receiver.completions, 1);
  EXPECT_EQ(receiver.success, 1);
  QelTransportSocketBaseDestruct(&socket.base);
}

const char* AddressType(QelTransport*) { return "TEST"; }

char* Custom(QelTransport*, const QelTransportAddress*, char* buffer, QelSizeT size) {
  std::snprintf(buffer, size, "custom");
  return buffer;
}

TEST_F(TransportPlugInTest, AddressTexts) {
  QelTransportPlugIn plain, custom;
  QelTransportPlugInConstruct(&plain, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              AddressType, AddressType, nullptr, nullptr, nullptr, nullptr);
  QelTransportPlugInConstruct(&custom, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, Custom,
                              AddressType, AddressType, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(plain.GetAddressType, AddressType);
  QelTransport plainTransport{&plain}, customTransport{&custom};
  QelTransportAddress address{};
  address.plugIn = &plainTransport;
  char buffer[QEL_SOCKETADDRESS_STRING_SIZE] = "x";
  EXPECT_EQ(QelTransportAddressGetAddressAsStr(&address, buffer, sizeof buffer), nullptr);
  EXPECT_STREQ(buffer, "");
  address.socketAddress = qel::test::Loopback(QEL_ADDRESSFAMILY_IPv6, 5060);
  address.flags = QEL_TRANSPORTADDRESS_HAS_SOCKETADDRESS;
  EXPECT_STREQ(QelTransportAddressGetAddressAsStr(&address, buffer, sizeof buffer), "[::1]:5060");
  address.plugIn = &customTransport;
  EXPECT_STREQ(QelTransportAddressGetAddressAsStr(&address, buffer, sizeof buffer), "custom");
}

}  // namespace

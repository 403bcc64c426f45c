// Incoming connections that never finish their handshake.
#include "Net/QelCsTlsAcceptList.h"

#include "Net/Tests/QelCsTlsTestPeer.h"
#include "Net/Tests/QelCsTlsTestPki.h"
#include "Support/QelTestAllocators.h"

#include "Os/QelTimeInline.h"

#include <gtest/gtest.h>

namespace qel::test {
namespace {

class CsTlsAcceptList : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = pki_.MakeAuthority("accept-root", nullptr);
    leaf_ = pki_.MakeLeaf("accept-leaf", root_, {{"DNS:server.test"}, {}, false});
    ASSERT_NE(QelCsTlsAcceptListConstruct(&list_, nullptr, allocator_), nullptr);
    serverSettings_.certificate = leaf_.certificatePath;
    serverSettings_.privateKey = leaf_.keyPath;
  }
  void TearDown() override {
    if (listAlive_) QelCsTlsAcceptListDestruct(&list_);
  }

  // A server endpoint on the list with a client that has sent nothing yet.
  void Listen(TlsEndpoint& server, TlsEndpoint& client) {
    int status = 0;
    server.UseAcceptList(&list_);
    ASSERT_TRUE(server.CreateSocket(serverSettings_, &status));
    ASSERT_TRUE(client.CreateSocket({}, &status));
    ASSERT_TRUE(server.Accept(-1, &client));
  }

  TestPki pki_;
  TestCredential root_, leaf_;
  TlsSettings serverSettings_;
  CountingAllocator allocator_;
  QelCsTlsAcceptList list_;
  bool listAlive_ = true;
};

TEST_F(CsTlsAcceptList, ConnectionsStillHandshakingExpireAfterTenSecondsOnly) {
  TlsEndpoint first(allocator_), firstPeer(allocator_), second(allocator_), secondPeer(allocator_);
  Listen(first, firstPeer);
  Listen(second, secondPeer);
  const QelTime created = first.connection()->creationTime;
  const QelTime secondCreated = second.connection()->creationTime;
  QelCsTlsTransportAcceptListFailExpiredConnections(&list_, created + QEL_CSTLS_ACCEPT_MAX_AGE - 1);
  EXPECT_TRUE(first.connectionAlive());
  EXPECT_TRUE(second.connectionAlive());
  QelCsTlsTransportAcceptListFailExpiredConnections(&list_, created + QEL_CSTLS_ACCEPT_MAX_AGE);
  EXPECT_FALSE(first.connectionAlive());
  EXPECT_FALSE(first.accepted);
  // The younger one waits for its own ten seconds.
  EXPECT_EQ(second.connectionAlive(), secondCreated > created);
  QelCsTlsTransportAcceptListFailExpiredConnections(&list_, secondCreated + QEL_CSTLS_ACCEPT_MAX_AGE);
  EXPECT_FALSE(second.connectionAlive());
}

TEST_F(CsTlsAcceptList, FinishedHandshakesLeaveTheList) {
  TlsEndpoint server(allocator_), client(allocator_);
  Listen(server, client);
  ASSERT_TRUE(client.Connect(-1, {}, &server));
  ASSERT_TRUE(TlsEndpoint::PumpPair(client, server, [&] { return client.connectCompleted && server.accepted; }));
  EXPECT_EQ(server.connection()->acceptListNode, nullptr);
  QelCsTlsTransportAcceptListFailExpiredConnections(&list_,
                                                    QelTimeGetCurrentMonotonicTime() + 100 * QEL_CSTLS_ACCEPT_MAX_AGE);
  EXPECT_TRUE(server.connectionAlive());
}

TEST_F(CsTlsAcceptList, ClosedOrDestroyedConnectionsLeaveTheList) {
  TlsEndpoint closed(allocator_), closedPeer(allocator_), destroyed(allocator_), destroyedPeer(allocator_);
  Listen(closed, closedPeer);
  Listen(destroyed, destroyedPeer);
  QelCsTlsReceiverConnectionClosed(closed.connection(), kBaseClosedStatus);
  EXPECT_FALSE(closed.connectionAlive());
  QelCsTlsTransportConnectionDestroy(destroyed.connection());
  EXPECT_EQ(QelList_QelCsTlsTransportConnectionPtrBegin(&list_.connections),
            QelList_QelCsTlsTransportConnectionPtrEnd(&list_.connections));
}

TEST_F(CsTlsAcceptList, DestructDestroysWhatIsStillListed) {
  TlsEndpoint server(allocator_), client(allocator_);
  Listen(server, client);
  QelCsTlsAcceptListDestruct(&list_);
  listAlive_ = false;
  EXPECT_FALSE(server.connectionAlive());
}

TEST(CsTlsAcceptListTimer, ChecksEveryFiveSecondsUntilDestructed) {
  CountingAllocator allocator;
  QelTimerManager manager;
  ASSERT_NE(QelTimerManagerConstruct(&manager, 4, 1, allocator), nullptr);
  QelCsTlsAcceptList list;
  ASSERT_NE(QelCsTlsAcceptListConstruct(&list, &manager, allocator), nullptr);
  EXPECT_EQ(QelTimerManagerGetShardTimerCount(&manager, 0), 1u);
  const QelTime next = QelTimerManagerExecute(&manager, 0);
  EXPECT_GT(next - QelTimeGetCurrentMonotonicTime(), QEL_CSTLS_ACCEPT_CHECK_INTERVAL / 2);
  QelCsTlsTransportAcceptListCheck(&list.cleanupTimer, &list);
  EXPECT_EQ(QelTimerManagerGetShardTimerCount(&manager, 0), 1u);
  QelCsTlsAcceptListDestruct(&list);
  EXPECT_EQ(QelTimerManagerGetShardTimerCount(&manager, 0), 0u);
  QelTimerManagerDestruct(&manager);
}

}  // namespace
}  // namespace qel::test

// Start and stop of an endpoint over a socket whose table the test provides:
// a start that completes later, and a socket stopped exactly once.
#include "Ice/Tests/QelStunTestSupport.h"
#include "Net/QelTransportPlugIn.h"

namespace {

// A socket that counts its stops and completes its start when told.
struct FakeSocket {
  QelTransportSocketBase base;
  QelTransportSocketPlugIn table{};
  QelTransportReceiver* receiver = nullptr;
  int stops = 0;
  FakeSocket() {
    table.StartAsync = StartAsync;
    table.Stop = Stop;
    QelTransportSocketBaseConstruct(&base, &table);
  }
  ~FakeSocket() { QelTransportSocketBaseDestruct(&base); }
  static FakeSocket* Of(QelTransportSocketBase* base) { return reinterpret_cast<FakeSocket*>(base); }
  static QelBool StartAsync(QelTransportSocketBase* base, QelTransportReceiver* receiver, QelInt* state,
                            QelInt* status) {
    Of(base)->receiver = receiver;
    *state = 2;
    *status = 0;
    return true;
  }
  static QelBool Stop(QelTransportSocketBase* base) {
    ++Of(base)->stops;
    return true;
  }
};

struct StartReport {
  int calls = 0;
  QelUint8 success = 0;
  QelInt status = -1;
};

void OnStartComplete(QelStunEndpoint* endpoint, QelUint8 success, QelInt status) {
  auto* report = static_cast<StartReport*>(endpoint->userData);
  ++report->calls;
  report->success = success;
  report->status = status;
}

void OnMessage(QelStunEndpoint*, QelStunMessage*, const QelDataBuffer*, QelStunConnection*, void*, void*,
               const QelSocketPacketInfo*) {}

class StunEndpointLifecycleTest : public qel::test::StunTest {
 protected:
  void Build(QelStunEndpointStartCompleteCallback startComplete) {
    ASSERT_NE(
        QelStunEndpointConstruct(&endpoint_, &transport_, &socket_.base, 1, nullptr, 0, OnMessage, nullptr, nullptr,
                                 startComplete, nullptr, nullptr, nullptr, nullptr, nullptr, &report_, allocator),
        nullptr);
  }
  QelTransportPlugIn transportTable_{};
  QelTransport transport_{&transportTable_};
  FakeSocket socket_;
  StartReport report_;
  QelStunEndpoint endpoint_{};
};

TEST_F(StunEndpointLifecycleTest, APendingStartIsReportedThroughTheOwnersCallback) {
  Build(OnStartComplete);
  QelBool atOnce = true;
  QelInt status = -1;
  ASSERT_TRUE(QelStunEndpointStart(&endpoint_, &atOnce, &status));
  EXPECT_FALSE(atOnce);
  EXPECT_EQ(report_.calls, 0);
  QelTransportSocketReportStartComplete(socket_.receiver, &socket_.base, 1, 0);
  EXPECT_EQ(report_.calls, 1);
  EXPECT_EQ(report_.success, 1);
  EXPECT_EQ(report_.status, 0);
  QelStunEndpointStop(&endpoint_);
  QelStunEndpointDestruct(&endpoint_);
}

TEST_F(StunEndpointLifecycleTest, StopStopsTheSocketOnceAndEndsTheReports) {
  Build(OnStartComplete);
  QelBool atOnce = true;
  ASSERT_TRUE(QelStunEndpointStart(&endpoint_, &atOnce, nullptr));
  QelStunEndpointStop(&endpoint_);
  QelStunEndpointStop(&endpoint_);
  EXPECT_EQ(socket_.stops, 1);
  // The receiver no longer reaches the owner.
  QelTransportSocketReportStartComplete(socket_.receiver, &socket_.base, 0, 13);
  EXPECT_EQ(report_.calls, 0);
  QelStunEndpointDestruct(&endpoint_);
  EXPECT_EQ(socket_.stops, 1);
}

TEST_F(StunEndpointLifecycleTest, DestructionStopsASocketThatWasNotStopped) {
  Build(nullptr);
  QelStunEndpointDestruct(&endpoint_);
  EXPECT_EQ(socket_.stops, 1);
}

}  // namespace

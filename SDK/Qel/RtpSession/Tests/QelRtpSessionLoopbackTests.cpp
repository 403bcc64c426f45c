// Two of our RTP sessions on loopback UDP, A sending to B through the seeded
// impairment relay: B's reports carry the loss the relay made, NACKs bring
// retransmissions, BYE ends a member; with and without RTCP multiplexing,
// with SRTP.
#include "Rtp/Tests/QelSrtpPeers.h"
#include "RtpSession/Tests/QelRtpSessionTestSupport.h"
#include "Support/QelImpairmentRelay.h"

#include <atomic>
#include <fstream>
#include <thread>

namespace {

using namespace qel::test;

constexpr QelUint kRtpSessionLoopbackSsrcA = 0xA0A0A0A0;
constexpr QelUint kRtpSessionLoopbackSsrcB = 0xB0B0B0B0;
constexpr QelUint16 kFirstSeq = 1000;
constexpr int kPackets = 300;
const std::string kRtpSessionLoopbackKeyA = "0123456789abcdef0123456789abcd";
const std::string kRtpSessionLoopbackKeyB = "fedcba9876543210fedcba98765432";

class RtpSessionLoopbackTest : public RtpSessionTest {
 protected:
  // A and B without multiplexing: Start starts both and points A at B.
  struct UnmuxedPair {
    UnmuxedPair(RtpSessionLoopbackTest& test, QelAllocator* allocator)
        : descriptionA(allocator, false),
          descriptionB(allocator, false),
          a(test.transport, test.timers, nullptr, descriptionA.get(), descriptionB.get(), kRtpSessionLoopbackSsrcA,
            allocator),
          b(test.transport, test.timers, nullptr, descriptionB.get(), descriptionA.get(), kRtpSessionLoopbackSsrcB,
            allocator) {}
    void Start(RtpSessionLoopbackTest& test) {
      ASSERT_TRUE(a.constructed() && b.constructed());
      ASSERT_TRUE(QelRtpSessionStart(a.session(), nullptr, descriptionB.get(), nullptr, nullptr));
      ASSERT_TRUE(QelRtpSessionStart(b.session(), nullptr, descriptionA.get(), nullptr, nullptr));
      ASSERT_TRUE(test.Connect(a, descriptionB.get(), b.Port(false), b.Port(true)));
    }
    Description descriptionA;
    Description descriptionB;
    Endpoint a;
    Endpoint b;
  };
  // Sends the packets from A, 2 ms apart.
  void SendAll(Endpoint& a) {
    for (int i = 0; i < kPackets; ++i) {
      ASSERT_TRUE(a.Send(static_cast<QelUint16>(kFirstSeq + i)));
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  // B's view of A's stream: packets it got, and the loss they imply.
  static int Lost(const Endpoint::Seen& seen) {
    std::set<QelUint16> distinct(seen.sequences.begin(), seen.sequences.end());
    return kPackets - static_cast<int>(distinct.size());
  }
  // Waits until A holds a report block covering everything B got from it.
  static QelRtcpReportBlock FinalReport(Endpoint& a, Endpoint& b) {
    const std::vector<QelUint16> got = b.Snapshot().sequences;
    const QelUint highest = got.empty() ? 0 : *std::max_element(got.begin(), got.end());
    QelRtcpReportBlock last{};
    EXPECT_TRUE(a.WaitFor([&](const Endpoint::Seen& seen) {
      if (seen.blocks.empty()) return false;
      last = seen.blocks.back();
      return (last.extendedHighestSequence & 0xFFFF) == highest;
    })) << "no report up to "
        << highest;
    return last;
  }
};

TEST_F(RtpSessionLoopbackTest, ReportsCarryTheRelayLossWithoutMultiplexing) {
  CountingAllocator allocator;
  {
    Description descriptionA(allocator, false);
    Description descriptionB(allocator, false);
    Endpoint a(transport, timers, nullptr, descriptionA.get(), descriptionB.get(), kRtpSessionLoopbackSsrcA, allocator);
    Endpoint b(transport, timers, nullptr, descriptionB.get(), descriptionA.get(), kRtpSessionLoopbackSsrcB, allocator);
    ASSERT_TRUE(a.constructed() && b.constructed());
    ASSERT_NE(a.Port(false), a.Port(true));
    ASSERT_TRUE(QelRtpSessionStart(a.session(), nullptr, descriptionB.get(), nullptr, nullptr));
    ASSERT_TRUE(QelRtpSessionStart(b.session(), nullptr, descriptionA.get(), nullptr, nullptr));
    ImpairmentRelay relay(b.Port(false), 0.1, 7, "rtp-relay");
    ASSERT_NE(0, relay.port());
    ASSERT_TRUE(Connect(a, descriptionB.get(), relay.port(), b.Port(true)));
    ASSERT_TRUE(Connect(b, descriptionA.get(), a.Port(false), a.Port(true)));
    SendAll(a);
    // Every datagram the relay let through has arrived once nothing more comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const int lost = Lost(b.Snapshot());
    const QelRtcpReportBlock report = FinalReport(a, b);
    EXPECT_EQ(static_cast<QelUint>(lost), report.cumulativeLost);
    EXPECT_GT(lost, kPackets / 20);  // 10 % asked, within a tolerance
    EXPECT_LT(lost, kPackets / 5);
    const std::string counts = relay.Stop();
    EXPECT_NE(std::string::npos, counts.find("dropped=" + std::to_string(lost))) << counts;
    EXPECT_EQ(0, a.Snapshot().errors);
  }
  allocator.ExpectNoLeaks();
}

TEST_F(RtpSessionLoopbackTest, NacksBringRetransmissionsOverMultiplexedSrtp) {
  CountingAllocator allocator;
  {
    // What B's hook keeps: made before the sessions, whose end it outlives.
    std::mutex nackMutex;
    std::set<QelUint16> asked;
    std::set<QelUint16> recovered;
    QelUint16 highest = 0;
    Description descriptionA(allocator, true, kRtpSessionLoopbackKeyA);
    Description descriptionB(allocator, true, kRtpSessionLoopbackKeyB);
    Endpoint a(transport, timers, srtpFactory, descriptionA.get(), descriptionB.get(), kRtpSessionLoopbackSsrcA,
               allocator);
    Endpoint b(transport, timers, srtpFactory, descriptionB.get(), descriptionA.get(), kRtpSessionLoopbackSsrcB,
               allocator);
    ASSERT_TRUE(a.constructed() && b.constructed());
    EXPECT_EQ(nullptr, a.session()->sockets.rtcpSocket);
    // B asks for every gap it sees; A answers from its sent packets. Set before
    // the sessions start: the network thread reads them for every packet.
    b.onRtp = [&](Endpoint* self, const QelRtpPacket* packet) {
      QelRtcpSession* rtcp = &self->session()->rtcp;
      std::lock_guard<std::mutex> lock(nackMutex);
      const QelUint16 seq = packet->sequenceNumber;
      if (highest == 0) {
        QelRtcpSessionSetNackHistory(rtcp, packet->ssrc, 512);
      } else if (asked.count(seq) != 0) {
        recovered.insert(seq);
        QelRtcpSessionClearNack(rtcp, packet->ssrc, seq);
      }
      for (QelUint16 missing = static_cast<QelUint16>(highest + 1); highest != 0 && missing < seq; ++missing) {
        asked.insert(missing);
        QelRtcpSessionSendNack(rtcp, packet->ssrc, missing);
      }
      if (seq > highest) highest = seq;
    };
    a.onNack = [&](Endpoint* self, QelUint16 pid, QelUint16 blp) {
      for (int bit = -1; bit < 16; ++bit) {
        if (bit < 0 || (blp >> bit & 1) != 0) self->Send(static_cast<QelUint16>(pid + bit + 1));
      }
    };
    ASSERT_TRUE(QelRtpSessionStart(a.session(), nullptr, descriptionB.get(), nullptr, nullptr));
    ASSERT_TRUE(QelRtpSessionStart(b.session(), nullptr, descriptionA.get(), nullptr, nullptr));
    ASSERT_NE(nullptr, a.session()->srtp);
    ImpairmentRelay relay(b.Port(false), 0.1, 11, "rtp-relay");
    ASSERT_NE(0, relay.port());
    ASSERT_TRUE(Connect(a, descriptionB.get(), relay.port(), relay.port()));
    ASSERT_TRUE(Connect(b, descriptionA.get(), a.Port(false), a.Port(false)));
    EXPECT_TRUE(a.session()->rtcpMux);
    SendAll(a);
    ASSERT_TRUE(b.WaitFor([&](const Endpoint::Seen&) {
      std::lock_guard<std::mutex> lock(nackMutex);
      return !asked.empty() && recovered.size() * 10 >= asked.size() * 8;
    })) << "asked "
        << asked.size() << ", recovered " << recovered.size();
    EXPECT_FALSE(a.Snapshot().nacks.empty());
    relay.Stop();
  }
  allocator.ExpectNoLeaks();
}

TEST_F(RtpSessionLoopbackTest, ByeEndsTheMember) {
  CountingAllocator allocator;
  {
    UnmuxedPair pair(*this, allocator);
    ASSERT_NO_FATAL_FAILURE(pair.Start(*this));
    Endpoint& a = pair.a;
    Endpoint& b = pair.b;
    ASSERT_TRUE(Connect(b, pair.descriptionA.get(), a.Port(false), a.Port(true)));
    for (QelUint16 seq = 1; seq <= 5; ++seq) ASSERT_TRUE(a.Send(seq));
    ASSERT_TRUE(b.WaitFor([](const Endpoint::Seen& seen) { return seen.sequences.size() == 5; }));
    QelMutexLock(&b.session()->mutex);
    EXPECT_NE(nullptr, QelRtcpSessionFindRemoteMember(&b.session()->rtcp, kRtpSessionLoopbackSsrcA));
    QelMutexUnlock(&b.session()->mutex);
    QelRtpSessionStop(a.session(), "leaving");
    ASSERT_TRUE(b.WaitFor([](const Endpoint::Seen& seen) { return seen.byes.count(kRtpSessionLoopbackSsrcA) != 0; }));
    QelMutexLock(&b.session()->mutex);
    EXPECT_EQ(nullptr, QelRtcpSessionFindRemoteMember(&b.session()->rtcp, kRtpSessionLoopbackSsrcA));
    QelMutexUnlock(&b.session()->mutex);
  }
  allocator.ExpectNoLeaks();
}

// New local addresses on a started session: the old sockets go while packets
// still arrive on them on the network thread, and the new ones take over.
TEST_F(RtpSessionLoopbackTest, NewLocalAddressesWhilePacketsArrive) {
  CountingAllocator allocator;
  {
    UnmuxedPair pair(*this, allocator);
    ASSERT_NO_FATAL_FAILURE(pair.Start(*this));
    std::atomic<bool> sending{true};
    std::thread sender([&] {
      for (QelUint16 seq = kFirstSeq; sending; ++seq) {
        pair.a.Send(seq);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
    for (int round = 0; round < 20; ++round) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      Addresses local(transport, "127.0.0.1:0", allocator);
      QelBool finished = false;
      EXPECT_TRUE(QelRtpSessionSetLocalTransportAddresses(pair.b.session(), local.get(), nullptr, nullptr, &finished));
      EXPECT_TRUE(Connect(pair.a, pair.descriptionB.get(), pair.b.Port(false), pair.b.Port(true)));
    }
    const std::size_t before = pair.b.Snapshot().sequences.size();
    EXPECT_TRUE(pair.b.WaitFor([&](const Endpoint::Seen& seen) { return seen.sequences.size() > before; }))
        << "nothing arrived on the last sockets";
    sending = false;
    sender.join();
  }
  allocator.ExpectNoLeaks();
}

}  // namespace

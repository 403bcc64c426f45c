// Two of our RTP sessions over ICE on loopback: an ICE multimedia session
// per side, the trade of credentials and candidates an offer and its answer
// would carry, and traffic both ways once the checks connected them.
#pragma once

#include "Ice/QelIceModule.h"
#include "Ice/Tests/QelIceSessionTestSupport.h"
#include "RtpSession/Tests/QelRtpSessionTestSupport.h"

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace qel::test {

// An ICE instance reference, released with the record.
struct Instance {
  QelIceInstanceReference reference{};
  ~Instance() { QelSharedPtr_QelIceStreamInstanceRelease(&reference); }
  QelIceInstanceReference* get() { return &reference; }
};

// The local candidates of a component, as a peer would learn them.
class Candidates {
 public:
  Candidates(QelRtpSession* session, QelUint component, QelIceInstanceReference* instance, QelAllocator* allocator) {
    QelVector_QelTransportAddressConstructDefault(&v_, allocator);
    QelIceMediaStreamGetLocalCandidates(&session->iceStream, component, instance, &v_, true);
  }
  ~Candidates() { QelVector_QelTransportAddressDestruct(&v_); }
  Candidates(const Candidates&) = delete;
  Candidates& operator=(const Candidates&) = delete;
  const QelVector_QelTransportAddress* get() const { return &v_; }
  QelSizeT size() const { return QelVector_QelTransportAddressSize(&v_); }

 private:
  QelVector_QelTransportAddress v_;
};

// Puts a started session's ICE credentials into the description its peer gets.
inline void Advertise(QelRtpSession* session, QelIceInstanceReference* instance, QelMediaDescription* description,
                      QelAllocator* allocator) {
  QelString ufrag, password;
  QelStringConstructDefault(&ufrag, allocator);
  QelStringConstructDefault(&password, allocator);
  QelBool lite = false;
  EXPECT_TRUE(QelIceMediaStreamGetLocalCredentials(&session->iceStream, instance, &ufrag, &password, &lite));
  EXPECT_TRUE(QelMediaDescriptionSetIceUfrag(description, QelStringCStr(&ufrag)));
  EXPECT_TRUE(QelMediaDescriptionSetIcePassword(description, QelStringCStr(&password)));
  QelStringDestruct(&ufrag);
  QelStringDestruct(&password);
}

// How the sessions meet: the local candidates each component has, whether
// A is told it offered (B never is), and what to look at once A knows B
// but B does not know A yet.
struct Meeting {
  QelSizeT candidatesPerComponent = 1;
  bool aOffers = true;
  std::function<void()> onceAKnowsB;
};

// Two sessions over ICE, each with an ICE multimedia session of its own; B is
// built knowing A's description, as an answerer is.
struct IcePeers {
  IcePeers(QelTransport* transport, QelTimerManager* timers, QelAllocator* allocator, QelUint ssrcA, QelUint ssrcB,
           bool mux, QelSrtpFactory* srtpFactory = nullptr, const std::string& keyA = "", const std::string& keyB = "")
      : iceA(timers, allocator),
        iceB(timers, allocator),
        descriptionA(allocator, mux, keyA),
        descriptionB(allocator, mux, keyB),
        a(transport, timers, srtpFactory, descriptionA.get(), nullptr, ssrcA, allocator, iceA.get()),
        b(transport, timers, srtpFactory, descriptionB.get(), descriptionA.get(), ssrcB, allocator, iceB.get()) {}
  bool built() const { return iceA.built() && iceB.built() && a.constructed() && b.constructed(); }

  IceSession iceA, iceB;
  Description descriptionA, descriptionB;
  Endpoint a, b;
  Instance instanceA, instanceB;
};

class RtpSessionIceTest : public RtpSessionTest {
 protected:
  void SetUp() override {
    RtpSessionTest::SetUp();
    ASSERT_TRUE(QelIceInitialize());
  }
  void TearDown() override {
    QelIceUninitialize();
    RtpSessionTest::TearDown();
  }

  // Starts both sessions (B knows A's description, as an answerer does),
  // trades credentials and candidates, and connects them.
  void StartAndConnect(Endpoint& a, Endpoint& b, QelMediaDescription* descriptionA, QelMediaDescription* descriptionB,
                       Instance& instanceA, Instance& instanceB, QelAllocator* allocator, const Meeting& meeting = {}) {
    const std::size_t connectionsA = a.Snapshot().connections.size();
    const std::size_t connectionsB = b.Snapshot().connections.size();
    QelBool finished = false;
    ASSERT_TRUE(QelRtpSessionStart(a.session(), nullptr, nullptr, instanceA.get(), &finished));
    EXPECT_TRUE(finished);
    ASSERT_TRUE(QelRtpSessionStart(b.session(), nullptr, descriptionA, instanceB.get(), &finished));
    EXPECT_TRUE(finished);
    Advertise(a.session(), instanceA.get(), descriptionA, allocator);
    Advertise(b.session(), instanceB.get(), descriptionB, allocator);
    Candidates rtpA(a.session(), 1, instanceA.get(), allocator), rtcpA(a.session(), 2, instanceA.get(), allocator);
    Candidates rtpB(b.session(), 1, instanceB.get(), allocator), rtcpB(b.session(), 2, instanceB.get(), allocator);
    ASSERT_EQ(meeting.candidatesPerComponent, rtpA.size());
    ASSERT_EQ(meeting.candidatesPerComponent, rtpB.size());
    QelBool gathered = false;
    QelBool connected = true;
    ASSERT_TRUE(QelRtpSessionSetDestinations(a.session(), rtpB.get(), rtcpB.get(), descriptionB, meeting.aOffers,
                                             instanceA.get(), &gathered, &connected));
    EXPECT_TRUE(gathered);
    if (meeting.onceAKnowsB) meeting.onceAKnowsB();
    ASSERT_TRUE(QelRtpSessionSetDestinations(b.session(), rtpA.get(), rtcpA.get(), descriptionA, false, instanceB.get(),
                                             &gathered, &connected));
    for (auto [endpoint, before] : {std::pair{&a, connectionsA}, std::pair{&b, connectionsB}}) {
      ASSERT_TRUE(endpoint->WaitFor([&](const Endpoint::Seen& seen) { return seen.connections.size() > before; }));
      const std::vector<bool> connections = endpoint->Snapshot().connections;
      EXPECT_EQ(std::vector<bool>(connections.begin() + before, connections.end()), std::vector<bool>{true});
      EXPECT_TRUE(endpoint->session()->iceChecksSucceeded);
      EXPECT_TRUE(endpoint->Snapshot().addressStates.empty());  // host candidates gather at once
    }
    // Told again where the peer is, A finds its checks done and connected.
    connected = false;
    ASSERT_TRUE(QelRtpSessionSetDestinations(a.session(), rtpB.get(), rtcpB.get(), descriptionB, meeting.aOffers,
                                             instanceA.get(), nullptr, &connected));
    EXPECT_TRUE(connected);
  }

  void StartAndConnect(IcePeers& peers, QelAllocator* allocator, const Meeting& meeting = {}) {
    StartAndConnect(peers.a, peers.b, peers.descriptionA.get(), peers.descriptionB.get(), peers.instanceA,
                    peers.instanceB, allocator, meeting);
  }

  // RTP both ways, and each side's reports about the other's source.
  void ExpectTraffic(Endpoint& a, Endpoint& b, QelUint16 firstSeq) {
    const int errorsBefore = a.Snapshot().errors + b.Snapshot().errors;
    for (QelUint16 seq = firstSeq; seq < firstSeq + 20; ++seq) {
      ASSERT_TRUE(a.Send(seq));
      ASSERT_TRUE(b.Send(seq));
    }
    for (Endpoint* endpoint : {&a, &b}) {
      EXPECT_TRUE(endpoint->WaitFor([&](const Endpoint::Seen& seen) {
        return std::count_if(seen.sequences.begin(), seen.sequences.end(),
                             [&](QelUint16 seq) { return seq >= firstSeq; }) == 20;
      }));
      EXPECT_TRUE(endpoint->WaitFor([](const Endpoint::Seen& seen) { return !seen.blocks.empty(); }));
    }
    EXPECT_EQ(errorsBefore, a.Snapshot().errors + b.Snapshot().errors);
  }
};

// The peer's CNAME as the session's RTCP member data has it.
inline std::string RemoteCname(Endpoint& endpoint, QelUint ssrc, QelAllocator* allocator) {
  QelString cname;
  QelStringConstructDefault(&cname, allocator);
  QelMutexLock(&endpoint.session()->mutex);
  const bool known = QelRtcpSessionGetRemoteMemberCname(&endpoint.session()->rtcp, ssrc, &cname);
  QelMutexUnlock(&endpoint.session()->mutex);
  std::string text = known ? QelStringCStr(&cname) : "";
  QelStringDestruct(&cname);
  return text;
}

}  // namespace qel::test

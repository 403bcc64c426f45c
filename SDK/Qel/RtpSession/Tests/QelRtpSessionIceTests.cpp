// Two of our RTP sessions over ICE on loopback (host candidates): checks
// connect them, RTP flows both ways and RTCP reports arrive, with and without
// multiplexing and SRTP; a closed RTCP component stops RTCP; a stopped pair
// of sessions starts again on new instances.
#include "Os/Tests/QelOsTestRuntime.h"
#include "RtpSession/Tests/QelRtpSessionIceTestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace qel::test;

constexpr QelUint kRtpSessionIceSsrcA = 0xA1A1A1A1;
constexpr QelUint kRtpSessionIceSsrcB = 0xB1B1B1B1;
const std::string kKeyA = "0123456789abcdef0123456789abcd";
const std::string kKeyB = "fedcba9876543210fedcba98765432";

// A STUN server on loopback that holds the Binding requests it gets until
// the test releases them, then answers each with its sender's address.
class HeldStunServer {
 public:
  HeldStunServer() {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof local;
    if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&local), length) == 0 &&
        getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length) == 0) {
      port_ = ntohs(local.sin_port);
    }
  }
  ~HeldStunServer() {
    if (fd_ >= 0) close(fd_);
  }
  HeldStunServer(const HeldStunServer&) = delete;
  HeldStunServer& operator=(const HeldStunServer&) = delete;
  QelUint16 port() const { return port_; }

  // Holds requests until `senders` sockets asked (each wait at most 5 s).
  bool Hold(std::size_t senders) {
    std::set<QelUint16> ports;
    while (ports.size() < senders) {
      pollfd entry{fd_, POLLIN, 0};
      if (poll(&entry, 1, 5000) != 1) return false;
      Request request;
      request.bytes.resize(1500);
      socklen_t length = sizeof request.from;
      const ssize_t n = recvfrom(fd_, request.bytes.data(), request.bytes.size(), 0,
                                 reinterpret_cast<sockaddr*>(&request.from), &length);
      if (n < 20) return false;
      request.bytes.resize(static_cast<std::size_t>(n));
      ports.insert(ntohs(request.from.sin_port));
      held_.push_back(request);
    }
    return true;
  }
  // A Binding success response to each held request, with XOR-MAPPED-ADDRESS.
  bool Release() {
    bool sent = true;
    for (const Request& request : held_) {
      const QelUint16 port = ntohs(request.from.sin_port) ^ 0x2112;
      const QelUint address = ntohl(request.from.sin_addr.s_addr) ^ 0x2112A442u;
      Bytes response = {0x01, 0x01, 0x00, 0x0C};
      response.insert(response.end(), request.bytes.begin() + 4, request.bytes.begin() + 20);
      const Bytes mappedHeader = {0x00, 0x20, 0x00, 0x08, 0x00, 0x01};  // XOR-MAPPED-ADDRESS, IPv4
      response.insert(response.end(), mappedHeader.begin(), mappedHeader.end());
      for (int shift : {8, 0}) response.push_back(static_cast<QelUint8>(port >> shift));
      for (int shift : {24, 16, 8, 0}) response.push_back(static_cast<QelUint8>(address >> shift));
      sent = sendto(fd_, response.data(), response.size(), 0, reinterpret_cast<const sockaddr*>(&request.from),
                    sizeof request.from) == static_cast<ssize_t>(response.size()) &&
             sent;
    }
    held_.clear();
    return sent;
  }

 private:
  struct Request {
    Bytes bytes;
    sockaddr_in from{};
  };
  int fd_ = -1;
  QelUint16 port_ = 0;
  std::vector<Request> held_;
};

struct FlowCase {
  const char* name;
  bool mux;
  bool srtp;
};

class RtpSessionIceFlowTest : public RtpSessionIceTest, public ::testing::WithParamInterface<FlowCase> {};

// A offers before it knows B's answer: with multiplexing it gathered both
// components, and B's answer leaves only component 1 to check.
TEST_P(RtpSessionIceFlowTest, RtpAndRtcpFlowBothWaysOverTheSelectedPairs) {
  const FlowCase c = GetParam();
  CountingAllocator allocator;
  {
    IcePeers peers(transport, timers, allocator, kRtpSessionIceSsrcA, kRtpSessionIceSsrcB, c.mux, srtpFactory,
                   c.srtp ? kKeyA : "", c.srtp ? kKeyB : "");
    ASSERT_TRUE(peers.built());
    Endpoint& a = peers.a;
    Endpoint& b = peers.b;
    EXPECT_TRUE(a.session()->usesIce);
    ASSERT_NO_FATAL_FAILURE(StartAndConnect(peers, allocator));
    EXPECT_EQ(c.mux, a.session()->rtcpMux);
    EXPECT_EQ(c.mux, b.session()->rtcpMux);
    EXPECT_EQ(c.srtp, a.session()->srtp != nullptr);
    EXPECT_EQ(c.mux ? 1u : 2u,
              QelIceMediaStreamGetActiveComponentCount(&b.session()->iceStream, peers.instanceB.get()));
    ASSERT_NO_FATAL_FAILURE(ExpectTraffic(a, b, 1));
    EXPECT_EQ("cname-" + std::to_string(kRtpSessionIceSsrcB), RemoteCname(a, kRtpSessionIceSsrcB, allocator));
    EXPECT_EQ("cname-" + std::to_string(kRtpSessionIceSsrcA), RemoteCname(b, kRtpSessionIceSsrcA, allocator));
    // The stream's hook told of every arrival, checks and media alike.
    const Endpoint::Seen seen = a.Snapshot();
    EXPECT_GT(seen.arrivals, static_cast<int>(seen.sequences.size()));
    // The pass-throughs reach the RTP component's selected pair.
    QelInt size = 0;
    EXPECT_TRUE(QelRtpSessionGetRtpReceiveBufferSize(a.session(), &size));
    EXPECT_GT(size, 0);
    EXPECT_EQ(!c.mux, QelRtpSessionGetRtcpReceiveBufferSize(a.session(), &size));
  }
  allocator.ExpectNoLeaks();
}

INSTANTIATE_TEST_SUITE_P(Forms, RtpSessionIceFlowTest,
                         ::testing::Values(FlowCase{"Plain", false, false}, FlowCase{"Muxed", true, false},
                                           FlowCase{"Srtp", false, true}, FlowCase{"MuxedSrtp", true, true}),
                         [](const ::testing::TestParamInfo<FlowCase>& info) { return info.param.name; });

// A peer that says it is a lite agent leaves control to us though we answer:
// our checks nominate, the peer selects what we nominated, and media flows.
TEST_F(RtpSessionIceTest, ALitePeerLeavesControlToTheAnsweringSession) {
  CountingAllocator allocator;
  {
    IceSession iceA(timers, allocator), iceB(timers, allocator);
    ASSERT_TRUE(iceA.built() && iceB.built());
    Description descriptionA(allocator, false), descriptionB(allocator, false);
    ASSERT_TRUE(QelMediaDescriptionSetIceLite(descriptionB.get(), true));
    Endpoint a(transport, timers, nullptr, descriptionA.get(), nullptr, kRtpSessionIceSsrcA, allocator, iceA.get());
    Endpoint b(transport, timers, nullptr, descriptionB.get(), descriptionA.get(), kRtpSessionIceSsrcB, allocator,
               iceB.get());
    ASSERT_TRUE(a.constructed() && b.constructed());
    Instance instanceA, instanceB;
    bool controllingBeforeThePeerAnswers = false;
    Meeting meeting;
    meeting.aOffers = false;
    meeting.onceAKnowsB = [&] {
      controllingBeforeThePeerAnswers = QelIceMediaStreamIsControlling(&a.session()->iceStream, instanceA.get());
    };
    ASSERT_NO_FATAL_FAILURE(
        StartAndConnect(a, b, descriptionA.get(), descriptionB.get(), instanceA, instanceB, allocator, meeting));
    EXPECT_TRUE(controllingBeforeThePeerAnswers);
    EXPECT_TRUE(QelIceMediaStreamIsControlling(&a.session()->iceStream, instanceA.get()));
    EXPECT_FALSE(QelIceMediaStreamIsControlling(&b.session()->iceStream, instanceB.get()));
    QelString ufrag, password;
    QelStringConstructDefault(&ufrag, allocator);
    QelStringConstructDefault(&password, allocator);
    QelBool lite = false;
    EXPECT_TRUE(QelIceMediaStreamGetRemoteIceState(&a.session()->iceStream, instanceA.get(), &ufrag, &password, &lite));
    EXPECT_TRUE(lite);
    QelStringDestruct(&ufrag);
    QelStringDestruct(&password);
    // B selected, from A's nomination, the path A selected.
    for (QelUint component : {1u, 2u}) {
      QelTransportAddress remoteOfB;
      QelTransportAddressConstruct(&remoteOfB, transport);
      EXPECT_TRUE(
          QelIceMediaStreamGetSelectedRemoteCandidate(&b.session()->iceStream, component, instanceB.get(), &remoteOfB));
      QelTransportAddress localOfA;
      QelTransportAddressConstruct(&localOfA, transport);
      EXPECT_TRUE(
          QelIceMediaStreamGetSelectedLocalCandidate(&a.session()->iceStream, component, instanceA.get(), &localOfA));
      EXPECT_TRUE(QelSocketAddressEqual(QelTransportAddressGetSocketAddress(&remoteOfB),
                                        QelTransportAddressGetSocketAddress(&localOfA)));
      QelTransportAddressDestruct(&remoteOfB);
      QelTransportAddressDestruct(&localOfA);
    }
    ASSERT_NO_FATAL_FAILURE(ExpectTraffic(a, b, 1));
  }
  allocator.ExpectNoLeaks();
}

// A's server-reflexive candidates keep its gathering running: the peer is
// learnt meanwhile, and the end of gathering reports and starts the checks.
TEST_F(RtpSessionIceTest, GatheringThatEndsLaterReportsAndStartsTheChecks) {
  CountingAllocator allocator;
  {
    HeldStunServer stun;
    ASSERT_NE(0, stun.port());
    IceSession iceA(timers, allocator), iceB(timers, allocator);
    ASSERT_TRUE(iceA.built() && iceB.built());
    ASSERT_TRUE(QelIceMultimediaSessionSetStunServer(iceA.get()->object, "127.0.0.1", stun.port()));
    Description descriptionA(allocator, false), descriptionB(allocator, false);
    Endpoint a(transport, timers, nullptr, descriptionA.get(), nullptr, kRtpSessionIceSsrcA, allocator, iceA.get());
    Endpoint b(transport, timers, nullptr, descriptionB.get(), descriptionA.get(), kRtpSessionIceSsrcB, allocator,
               iceB.get());
    ASSERT_TRUE(a.constructed() && b.constructed());
    Instance instanceA, instanceB;
    QelBool finished = true;
    ASSERT_TRUE(QelRtpSessionStart(a.session(), nullptr, nullptr, instanceA.get(), &finished));
    EXPECT_FALSE(finished);
    ASSERT_TRUE(QelRtpSessionStart(b.session(), nullptr, descriptionA.get(), instanceB.get(), &finished));
    EXPECT_TRUE(finished);
    Advertise(a.session(), instanceA.get(), descriptionA.get(), allocator);
    Advertise(b.session(), instanceB.get(), descriptionB.get(), allocator);
    Candidates rtpA(a.session(), 1, instanceA.get(), allocator), rtcpA(a.session(), 2, instanceA.get(), allocator);
    Candidates rtpB(b.session(), 1, instanceB.get(), allocator), rtcpB(b.session(), 2, instanceB.get(), allocator);
    QelBool gathered = true;
    QelBool connected = true;
    ASSERT_TRUE(QelRtpSessionSetDestinations(a.session(), rtpB.get(), rtcpB.get(), descriptionB.get(), true,
                                             instanceA.get(), &gathered, &connected));
    EXPECT_FALSE(gathered);
    EXPECT_FALSE(connected);
    EXPECT_EQ(QEL_ICEPROGRESS_Startup, QelIceMediaStreamGetCheckingState(&a.session()->iceStream, instanceA.get()));
    ASSERT_TRUE(QelRtpSessionSetDestinations(b.session(), rtpA.get(), rtcpA.get(), descriptionA.get(), false,
                                             instanceB.get(), &gathered, &connected));
    ASSERT_TRUE(stun.Hold(2));  // the RTP and the RTCP candidate asked
    EXPECT_TRUE(a.Snapshot().connections.empty());
    ASSERT_TRUE(stun.Release());
    for (Endpoint* endpoint : {&a, &b}) {
      ASSERT_TRUE(endpoint->WaitFor([](const Endpoint::Seen& seen) { return !seen.connections.empty(); }));
      EXPECT_EQ(std::vector<bool>{true}, endpoint->Snapshot().connections);
    }
    const std::vector<std::pair<bool, bool>> states = a.Snapshot().addressStates;
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(std::make_pair(true, true), states.back());
    EXPECT_TRUE(b.Snapshot().addressStates.empty());
    ASSERT_NO_FATAL_FAILURE(ExpectTraffic(a, b, 1));
  }
  allocator.ExpectNoLeaks();
}

TEST_F(RtpSessionIceTest, ClosedRtcpComponentStopsRtcp) {
  CountingAllocator allocator;
  {
    IcePeers peers(transport, timers, allocator, kRtpSessionIceSsrcA, kRtpSessionIceSsrcB, false);
    ASSERT_TRUE(peers.built());
    ASSERT_NO_FATAL_FAILURE(StartAndConnect(peers, allocator));
    QelRtpSession* a = peers.a.session();
    EXPECT_TRUE(a->rtcp.started);
    QelRtpSessionOnIceComponentClosed(&a->iceStream, 1);
    EXPECT_TRUE(a->rtcp.started);
    QelRtpSessionOnIceComponentClosed(&a->iceStream, 2);
    EXPECT_FALSE(a->rtcp.started);
  }
  allocator.ExpectNoLeaks();
}

TEST_F(RtpSessionIceTest, StoppedSessionsStartAgainOnNewInstances) {
  CountingAllocator allocator;
  {
    IcePeers peers(transport, timers, allocator, kRtpSessionIceSsrcA, kRtpSessionIceSsrcB, true);
    ASSERT_TRUE(peers.built());
    Endpoint& a = peers.a;
    Endpoint& b = peers.b;
    ASSERT_NO_FATAL_FAILURE(StartAndConnect(peers, allocator));
    ASSERT_NO_FATAL_FAILURE(ExpectTraffic(a, b, 1));
    const QelInt firstInstance = QelIceMediaStreamGetInstanceNumber(peers.instanceA.get());

    // A's stop says BYE over the selected pair before the stream closes.
    QelRtpSessionStop(a.session(), "restart");
    EXPECT_FALSE(a.session()->iceChecksSucceeded);
    EXPECT_TRUE(b.WaitFor([](const Endpoint::Seen& seen) { return seen.byes.count(kRtpSessionIceSsrcA) != 0; }));
    QelRtpSessionStop(b.session(), "restart");
    // Without a selected pair the send fails and the owner hears of it.
    EXPECT_FALSE(a.Send(100));
    EXPECT_EQ(1, a.Snapshot().errors);
    QelBool connected = true;
    EXPECT_FALSE(QelRtpSessionSetDestinations(a.session(), nullptr, nullptr, peers.descriptionB.get(), true,
                                              peers.instanceA.get(), nullptr, &connected));

    ASSERT_NO_FATAL_FAILURE(StartAndConnect(peers, allocator));
    EXPECT_NE(firstInstance, QelIceMediaStreamGetInstanceNumber(peers.instanceA.get()));
    ASSERT_NO_FATAL_FAILURE(ExpectTraffic(a, b, 200));
  }
  allocator.ExpectNoLeaks();
}

// One ICE session on its own, its stream's reports handed in directly.
class RtpSessionIceUnitTest : public RtpSessionIceTest {
 protected:
  void SetUp() override {
    RtpSessionIceTest::SetUp();
    ice_ = std::make_unique<IceSession>(timers, allocator);
    ASSERT_TRUE(ice_->built());
    description_ = std::make_unique<Description>(allocator, false);
    endpoint_ = std::make_unique<Endpoint>(transport, timers, nullptr, description_->get(), nullptr,
                                           kRtpSessionIceSsrcA, allocator, ice_->get());
    ASSERT_TRUE(endpoint_->constructed());
    log_ = std::make_unique<RecordingConsumer>("all");
  }
  void TearDown() override {
    log_.reset();
    instance_.reset();
    endpoint_.reset();
    description_.reset();
    ice_.reset();
    allocator.ExpectNoLeaks();
    RtpSessionIceTest::TearDown();
  }
  bool Logged(QelInt level, const std::string& text) const {
    for (const SeenRecord& record : log_->Snapshot()) {
      if (record.level == level && record.message.find(text) != std::string::npos) return true;
    }
    return false;
  }
  QelRtpSession* session() { return endpoint_->session(); }
  QelIceMediaStream* stream() { return &endpoint_->session()->iceStream; }
  void Start() {
    QelBool finished = false;
    ASSERT_TRUE(QelRtpSessionStart(session(), nullptr, nullptr, instance_->get(), &finished));
    ASSERT_TRUE(finished);
  }

  CountingAllocator allocator;
  std::unique_ptr<Instance> instance_ = std::make_unique<Instance>();
  std::unique_ptr<Endpoint> endpoint_;

 private:
  std::unique_ptr<IceSession> ice_;
  std::unique_ptr<Description> description_;
  std::unique_ptr<RecordingConsumer> log_;
};

TEST_F(RtpSessionIceTest, StreamWithoutLocalAddressesFailsConstructionCleanly) {
  CountingAllocator allocator;
  {
    IceSession ice(timers, allocator);
    Description description(allocator, false);
    QelVector_QelTransportAddress none;
    QelVector_QelTransportAddressConstructDefault(&none, allocator);
    QelRtpSession session{};
    for (const QelVector_QelTransportAddress* local : {&none, static_cast<QelVector_QelTransportAddress*>(nullptr)}) {
      EXPECT_EQ(nullptr, QelRtpSessionConstructFull(&session, QEL_RTCPPROFILE_Avpf, 1, nullptr, nullptr, nullptr,
                                                    nullptr, nullptr, nullptr, timers, kTestMinInterval, false, nullptr,
                                                    kTestRtcpBandwidth, local, nullptr, ice.get(), description.get(),
                                                    nullptr, nullptr, nullptr, allocator));
    }
    QelVector_QelTransportAddressDestruct(&none);
  }
  allocator.ExpectNoLeaks();
}

TEST_F(RtpSessionIceUnitTest, ChecksEndingAfterStopOnlyLog) {
  Start();
  QelRtpSessionStop(session(), nullptr);
  QelRtpSessionOnIceConnectivityCheckingComplete(stream(), true, instance_->get(), session());
  EXPECT_TRUE(Logged(QEL_LOGLEVEL_Debug,
                     "connectivity checking complete (success=true) when !started -- race with "
                     "shutdown?"));
  EXPECT_FALSE(session()->iceChecksSucceeded);
  EXPECT_FALSE(session()->rtcp.started);
  EXPECT_TRUE(endpoint_->Snapshot().connections.empty());
}

TEST_F(RtpSessionIceUnitTest, FailedChecksTellTheOwnerAndLeaveRtcpStopped) {
  Start();
  QelRtpSessionOnIceConnectivityCheckingComplete(stream(), false, instance_->get(), session());
  EXPECT_TRUE(Logged(QEL_LOGLEVEL_Warning, "connectivity checking complete, success=false"));
  EXPECT_EQ(std::vector<bool>{false}, endpoint_->Snapshot().connections);
  EXPECT_FALSE(session()->rtcp.started);
  // RTCP never had a path: stopping sends no BYE and the local member stays.
  QelRtpSessionStop(session(), "bye");
  EXPECT_EQ(1u, QelRtcpSessionGetNumLocalMembers(&session()->rtcp));
}

TEST_F(RtpSessionIceUnitTest, GatheringThatEndsLaterStartsChecksOnceThePeerIsKnown) {
  QelRtpSessionOnIceAddressGatheringProgress(stream(), true, true, instance_->get(), session());
  EXPECT_TRUE(endpoint_->Snapshot().addressStates.empty());  // not started: ignored
  Start();
  QelRtpSessionOnIceAddressGatheringProgress(stream(), true, true, instance_->get(), session());
  EXPECT_EQ(QEL_ICEPROGRESS_Startup, QelIceMediaStreamGetCheckingState(stream(), instance_->get()));
  ASSERT_TRUE(
      QelIceMediaStreamSetRemoteIceState(stream(), "peer", "peerpasswordpeerpasswo", false, true, instance_->get()));
  QelRtpSessionOnIceAddressGatheringProgress(stream(), false, false, instance_->get(), session());
  EXPECT_EQ(QEL_ICEPROGRESS_Startup, QelIceMediaStreamGetCheckingState(stream(), instance_->get()));
  QelRtpSessionOnIceAddressGatheringProgress(stream(), true, true, instance_->get(), session());
  EXPECT_NE(QEL_ICEPROGRESS_Startup, QelIceMediaStreamGetCheckingState(stream(), instance_->get()));
  const std::vector<std::pair<bool, bool>> expected = {{true, true}, {false, false}, {true, true}};
  EXPECT_EQ(expected, endpoint_->Snapshot().addressStates);
}

TEST_F(RtpSessionIceUnitTest, NewLocalAddressesGatherAgainOnANewInstance) {
  Addresses addresses(transport, "127.0.0.1:0", allocator);
  QelBool finished = false;
  // Not started: the stream keeps the addresses and names its instance.
  Instance current;
  ASSERT_TRUE(QelRtpSessionSetLocalTransportAddresses(session(), addresses.get(), nullptr, current.get(), &finished));
  EXPECT_TRUE(finished);
  ASSERT_NE(nullptr, current.reference.object);
  EXPECT_EQ(stream()->current.object, current.reference.object);

  Start();
  const QelInt first = QelIceMediaStreamGetInstanceNumber(instance_->get());
  // The finished instance cannot gather again; an empty reference restarts.
  EXPECT_FALSE(
      QelRtpSessionSetLocalTransportAddresses(session(), addresses.get(), nullptr, instance_->get(), &finished));
  Instance restarted;
  ASSERT_TRUE(QelRtpSessionSetLocalTransportAddresses(session(), addresses.get(), nullptr, restarted.get(), &finished));
  EXPECT_TRUE(finished);
  EXPECT_GT(QelIceMediaStreamGetInstanceNumber(restarted.get()), first);
  EXPECT_EQ(QEL_ICEPROGRESS_Finished, QelIceMediaStreamGetGatheringState(stream(), restarted.get()));
}

}  // namespace

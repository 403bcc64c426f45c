// A plain-RTP call whose video runs through two in-test taps, one toward
// each side, that record every datagram they forward; tshark decodes the
// capture. The tap toward Alice drops every seventh RTP datagram of Bob's,
// so Alice asks again and the capture carries feedback messages as well.
#include "Client/Conference/QelCall.h"

#include "Client/Conference/Tests/QelCallMediaUser.h"
#include "Os/QelRefCount.h"
#include "Support/QelPcapCapture.h"
#include "Support/QelRequirePeer.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <sstream>
#include <string>
#include <thread>

namespace {

using qel::test::CallMediaUser;

// In the capture: RTP and RTCP (told apart as a muxed receiver does, by the
// second byte) to fixed ports, so that tshark is told which is which.
constexpr int kCallCaptureRtpPort = 50000;
constexpr int kCallCaptureRtcpPort = 50001;

// The datagrams as sent, and the same with every compound RTCP datagram cut
// into its packets: tshark stops reading a compound at the first
// application-layer feedback it does not know (ours carries the sender's
// bandwidth view), so the packets behind it are checked only in the second.
struct CallCaptureFiles {
  explicit CallCaptureFiles(const std::string& stem) : wire(stem + ".pcap"), split(stem + "-split.pcap") {}
  void Add(int label, const std::uint8_t* data, size_t size) {
    const bool rtcp = data[1] >= 192 && data[1] <= 223;
    std::lock_guard<std::mutex> hold(lock);
    wire.Add(label, rtcp ? kCallCaptureRtcpPort : kCallCaptureRtpPort, std::vector<std::uint8_t>(data, data + size));
    if (!rtcp) {
      split.Add(label, kCallCaptureRtpPort, std::vector<std::uint8_t>(data, data + size));
      return;
    }
    // A length field that overruns the datagram leaves the rest in one
    // record, for tshark to call malformed.
    for (size_t at = 0; at < size;) {
      size_t length = size - at;
      if (length >= 4) length = std::min(length, (size_t{data[at + 2]} << 8 | data[at + 3]) * 4 + 4);
      split.Add(label, kCallCaptureRtcpPort, std::vector<std::uint8_t>(data + at, data + at + length));
      at += length;
    }
  }
  // RTP the tap kept back, as (SSRC, sequence number).
  void Drop(const std::uint8_t* rtp) {
    const std::uint32_t ssrc =
        std::uint32_t{rtp[8]} << 24 | std::uint32_t{rtp[9]} << 16 | std::uint32_t{rtp[10]} << 8 | rtp[11];
    std::lock_guard<std::mutex> hold(lock);
    dropped.insert({ssrc, static_cast<std::uint16_t>(rtp[2] << 8 | rtp[3])});
  }
  void Close() {
    wire.Close();
    split.Close();
  }
  std::mutex lock;
  qel::test::PcapCapture wire;
  qel::test::PcapCapture split;
  std::set<std::pair<std::uint32_t, std::uint16_t>> dropped;
};

class CallCaptureTap {
 public:
  CallCaptureTap(std::uint16_t target, int label, bool dropSome, CallCaptureFiles* files)
      : target_(target), label_(label), dropSome_(dropSome), files_(files) {
    socket_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof local;
    if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
      return;
    }
    port_ = ntohs(local.sin_port);
    thread_ = std::thread([this] { Run(); });
  }
  ~CallCaptureTap() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (socket_ >= 0) ::close(socket_);
  }
  std::uint16_t port() const { return port_; }
  int dropped() const { return dropped_; }

 private:
  void Run() {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(target_);
    std::vector<std::uint8_t> buffer(65536);
    int rtpSeen = 0;
    while (!stop_) {
      pollfd ready{socket_, POLLIN, 0};
      if (::poll(&ready, 1, 20) <= 0) continue;
      const ssize_t n = ::recv(socket_, buffer.data(), buffer.size(), 0);
      if (n < 2) continue;
      const bool rtcp = buffer[1] >= 192 && buffer[1] <= 223;
      if (!rtcp && dropSome_ && n >= 12 && ++rtpSeen % 7 == 0) {
        ++dropped_;
        files_->Drop(buffer.data());
        continue;
      }
      files_->Add(label_, buffer.data(), static_cast<size_t>(n));
      ::sendto(socket_, buffer.data(), static_cast<size_t>(n), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
  }

  std::uint16_t target_;
  int label_;
  bool dropSome_;
  CallCaptureFiles* files_;
  int socket_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> dropped_{0};
  std::thread thread_;
};

// Puts a tap in front of each component of the video line of every
// description `reader` reads: the first time, taps toward the components'
// addresses.
using CallCaptureTaps = std::vector<std::unique_ptr<CallCaptureTap>>;
void CallCaptureRoute(qel::test::ScriptedCallPair* pair, qel::test::ScriptedCallPair::Side reader, QelTransport* udp,
                      CallCaptureTaps* taps, int label, bool dropSome, CallCaptureFiles* files) {
  pair->SetReadFilter(reader, [=](QelSessionDescription* d) {
    for (QelMediaDescription* m = d->media.begin; m != d->media.end; ++m) {
      if (m->mediaType != QEL_MEDIATYPE_Video) continue;
      size_t index = 0;
      for (QelMediaComponent* c = m->components.begin; c != m->components.end; ++c, ++index) {
        if (c->addresses.begin == c->addresses.end) continue;
        QelTransportAddress* address = c->addresses.begin;
        if (taps->size() <= index) {
          const std::uint16_t target = QelTransportAddressGetSocketAddress(address)->port;
          taps->push_back(std::make_unique<CallCaptureTap>(target, label, dropSome, files));
        }
        const std::string text = "127.0.0.1:" + std::to_string((*taps)[index]->port());
        QelTransportAddress via;
        if (QelTransportAddressConstructFromString(&via, udp, text.c_str(), text.size()) == nullptr) return;
        QelTransportAddressAssign(address, &via);
        QelTransportAddressDestruct(&via);
      }
    }
  });
}

std::set<std::string> CallCaptureFields(const std::string& command) {
  std::set<std::string> values;
  std::istringstream lines(qel::test::CommandOutput(command));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    for (std::string value; std::getline(fields, value, ',');) values.insert(value);
  }
  return values;
}

class CallCaptureTest : public qel::test::SessionPairTest {};

TEST_F(CallCaptureTest, TsharkDecodesThePlainRtpOfACallWithFeedback) {
  QEL_REQUIRE_PEER("/usr/bin/tshark");
  const std::string stem = ::testing::TempDir() + "call-capture-" + std::to_string(getpid());
  CallCaptureFiles files(stem);
  CallCaptureTaps towardAlice, towardBob;
  {
    qel::test::ScriptedConference conference;
    CallMediaUser alice(&conference, "alice", transport, srtp, timers, false, false);
    CallMediaUser bob(&conference, "bob", transport, srtp, timers, false, false);
    ASSERT_TRUE(qel::test::CallMediaPlace(&alice, &bob));
    qel::test::ScriptedCallPair* pair = conference.Call(0);
    CallCaptureRoute(pair, qel::test::ScriptedCallPair::kCallee, transport, &towardAlice, 40000, true, &files);
    CallCaptureRoute(pair, qel::test::ScriptedCallPair::kCaller, transport, &towardBob, 40002, false, &files);

    QelLocalSource aliceCamera{}, bobCamera{};
    ASSERT_TRUE(alice.Start(&aliceCamera, QEL_SOURCETYPE_InteractiveVideo, "cam"));
    ASSERT_TRUE(QelCallStart(&alice.call));
    ASSERT_TRUE(bob.WaitGathered());
    ASSERT_TRUE(bob.Start(&bobCamera, QEL_SOURCETYPE_InteractiveVideo, "cam"));
    ASSERT_TRUE(QelCallAccept(&bob.call));
    ASSERT_TRUE(qel::test::CallMediaShowPeerSources(&alice));
    ASSERT_TRUE(qel::test::CallMediaShowPeerSources(&bob));
    for (int i = 0; i < 100; ++i) {
      qel::test::ConferenceMediaSendVideo(&aliceCamera);
      qel::test::ConferenceMediaSendVideo(&bobCamera);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_GT(alice.recorder->Count("PeerMediaReceived bob/1"), 0u);
    EXPECT_GT(bob.recorder->Count("PeerMediaReceived alice/1"), 0u);
    EXPECT_TRUE(QelCallHangUp(&alice.call));
    qel::test::CallMediaRelease({&aliceCamera, &bobCamera});
  }
  ASSERT_FALSE(towardAlice.empty());
  ASSERT_FALSE(towardBob.empty());
  EXPECT_GT(towardAlice.front()->dropped(), 0);
  towardAlice.clear();
  towardBob.clear();
  files.Close();

  const std::string ports = " -d udp.port==" + std::to_string(kCallCaptureRtpPort) +
                            ",rtp -d udp.port==" + std::to_string(kCallCaptureRtcpPort) + ",rtcp ";
  const std::string wire = "tshark -r " + stem + ".pcap" + ports;
  const std::string split = "tshark -r " + stem + "-split.pcap" + ports;
  // As sent, nothing tshark reads may be an error; its length check of a
  // compound it stopped reading early is a warning it raises itself.
  const std::string broken = qel::test::CommandOutput(wire + "-Y '_ws.expert.severity >= error' 2>/dev/null");
  EXPECT_TRUE(broken.empty()) << broken;
  // Cut apart, every packet must read cleanly but for the one notice that
  // our application-layer feedback is not one tshark knows.
  const std::string warned = qel::test::CommandOutput(
      split + "-Y '_ws.malformed || _ws.expert.severity >= warning' -T fields -e _ws.expert.message 2>/dev/null");
  std::istringstream messages(warned);
  for (std::string line; std::getline(messages, line);) {
    EXPECT_EQ(line, "Unknown Application Layer Feedback Type");
  }
  EXPECT_GE(CallCaptureFields(wire + "-Y rtp -T fields -e rtp.ssrc 2>/dev/null").size(), 2u) << "RTP of both";
  const std::set<std::string> types = CallCaptureFields(split + "-Y rtcp -T fields -e rtcp.pt 2>/dev/null");
  EXPECT_TRUE(types.count("200")) << "no sender report";
  EXPECT_TRUE(types.count("205")) << "no transport-layer feedback (NACK)";
  EXPECT_TRUE(types.count("206")) << "no payload-specific feedback";
  // Every packet Alice asks for again is one the tap kept from her, and
  // she asks for most of them (the last ones may go unasked when the
  // call ends).
  std::set<std::pair<std::uint32_t, std::uint16_t>> asked;
  // tshark lists every packet a NACK names, the bitmask's ones included.
  std::istringstream nacks(qel::test::CommandOutput(
      split + "-Y 'rtcp.rtpfb.fmt == 1' -T fields -e rtcp.mediassrc -e rtcp.rtpfb.nack_pid 2>/dev/null"));
  for (std::string line; std::getline(nacks, line);) {
    std::istringstream columns(line);
    std::string ssrc, pids;
    std::getline(columns, ssrc, '\t');
    std::getline(columns, pids, '\t');
    const auto media = static_cast<std::uint32_t>(std::stoul(ssrc, nullptr, 0));
    std::istringstream pidList(pids);
    for (std::string pid; std::getline(pidList, pid, ',');) {
      asked.insert({media, static_cast<std::uint16_t>(std::stoul(pid, nullptr, 0))});
    }
  }
  EXPECT_FALSE(asked.empty());
  size_t askedAndDropped = 0;
  for (const auto& packet : asked) {
    const bool wasDropped = files.dropped.count(packet) != 0;
    askedAndDropped += wasDropped ? 1 : 0;
    EXPECT_TRUE(wasDropped) << "asked again for " << packet.first << "/" << packet.second;
  }
  EXPECT_GE(askedAndDropped * 2, files.dropped.size());
  if (!HasFailure()) {
    std::remove((stem + ".pcap").c_str());
    std::remove((stem + "-split.pcap").c_str());
  }
}

}  // namespace

// The call's whole road with no double on it: two client users log in to
// one prosody through XMPP services of their own, Alice's call object
// offers a Jingle call to Bob's full address, Bob's user is invited and
// accepts, and the two media sessions connect over ICE with SRTP on the
// addresses the Jingle contents carried. Fake-codec audio and video flow
// both ways, each side receives on a line what the other sent on it, and
// the hang-up ends both calls once.
#include "AudioCodecs/QelAudioCodecsModule.h"
#include "AudioCodecs/QelOpusDecoderPlugIn.h"
#include "AudioCodecs/QelOpusEncoderPlugIn.h"
#include "AudioDevice/QelAudioCapturer.h"
#include "AudioDevice/QelAudioCapturerCoreAudio.h"
#include "AudioDevice/QelAudioClock.h"
#include "AudioDevice/QelAudioDeviceInfo.h"
#include "AudioDevice/QelAudioPlaybackDevice.h"
#include "AudioDevice/QelAudioPlaybackDeviceCoreAudio.h"
#include "AudioDevice/QelAudioPlaybackStream.h"
#include "Client/Conference/QelCall.h"
#include "Client/Conference/Tests/QelCallMediaUser.h"
#include "Client/Conference/Tests/QelNatTurnConferenceFixture.h"
#include "MediaConnection/Tests/QelMediaConnectionTestSupport.h"
#include "Net/QelTransportManager.h"
#include "RtpSession/Tests/QelMediaTestNetwork.h"
#include "Support/QelLoopbackPeers.h"
#include "Support/QelPeerProcess.h"
#include "Support/QelProsodyFixture.h"
#include "Xmpp/QelXmppService.h"
#include "Xmpp/Tests/QelEndToEndCallAudio.h"
#include "Xmpp/Tests/QelXmppLoopbackStack.h"
#include "Xmpp/Tests/QelXmppServiceHarness.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using qel::test::CallMediaEnd;

// The run's files (ALSA configuration, the capture's input, what the far
// end played); ALSA reads its configuration once, before any test.
const std::string kEndToEndFolder = qel::test::EndToEndRunFolder("qel-end-to-end-call");
const bool kEndToEndAlsaConfigured = qel::test::EndToEndConfigureAlsa(kEndToEndFolder);

// The folder goes when every test passed.
class EndToEndCallFiles : public ::testing::Environment {
 public:
  void TearDown() override {
    if (::testing::UnitTest::GetInstance()->Passed()) {
      std::filesystem::remove_all(kEndToEndFolder);
    } else {
      std::printf("end-to-end call files kept in %s\n", kEndToEndFolder.c_str());
    }
  }
};
::testing::Environment* const kEndToEndFiles = ::testing::AddGlobalTestEnvironment(new EndToEndCallFiles);

QelAudioDeviceInfo EndToEndDevice(const char* id) {
  QelString name, description, text;
  QelStringConstructCStr(&name, id, QelAllocatorGetDefault());
  QelStringConstructCStr(&description, "end-to-end call", QelAllocatorGetDefault());
  QelStringConstructCStr(&text, id, QelAllocatorGetDefault());
  QelAudioDeviceInfo info;
  QelAudioDeviceInfoConstruct(&info, &name, &description, &text, 0, QelAllocatorGetDefault());
  QelStringDestruct(&name);
  QelStringDestruct(&description);
  QelStringDestruct(&text);
  return info;
}

// The far end's speaker: the ALSA file playback, paced by the monotonic
// clock, with one stream the call's decoded audio goes to.
class EndToEndSpeaker {
 public:
  bool Start() {
    if (!QelAudioPlaybackDeviceInitialize()) return false;
    initialized_ = true;
    QelAudioDeviceInfo info = EndToEndDevice("qele2eplay");
    built_ = QelAudioPlaybackDeviceConstruct(&device_, &info, QelAllocatorGetDefault()) != nullptr;
    QelAudioDeviceInfoDestruct(&info);
    if (!built_) return false;
    QelAudioPlaybackDeviceCoreAudioSetClock(&device_, QelAudioClockGetMonotonic());
    if (!QelAudioPlaybackDeviceStart(&device_)) return false;
    stream_ = QelAudioPlaybackDeviceAddStream(&device_, "remote", 0);
    playing = this;
    return stream_ != nullptr;
  }
  ~EndToEndSpeaker() {
    playing = nullptr;
    if (built_) {
      QelAudioPlaybackDeviceStop(&device_);
      QelAudioPlaybackDeviceDestruct(&device_);
    }
    if (initialized_) QelAudioPlaybackDeviceUninitialize();
  }
  // The user's report of the far end's decoded audio, to the stream.
  // The owner data is the user's recorder: the speaker is found here.
  static inline std::atomic<EndToEndSpeaker*> playing{nullptr};
  static void Received(QelClientUser*, const QelCall*, const QelRemoteSource* source, const QelMediaFrame* frame,
                       void*) {
    EndToEndSpeaker* self = playing.load();
    if (self == nullptr || frame == nullptr || frame->type != QEL_MEDIATYPE_Audio || self->stream_ == nullptr) return;
    const auto* audio = reinterpret_cast<const QelAudioFrameImpl*>(frame);
    QelAudioFrame copy{};
    if (QelAudioFrameConstruct(&copy, &frame->format, frame->data, frame->size, audio->numberOfSamples,
                               audio->sampleRate, audio->numberOfChannels, nullptr,
                               QelAllocatorGetDefault()) == nullptr)
      return;
    if (self->frames_++ == 0) self->source_ = source;
    self->samples_ += audio->numberOfChannels != 0 ? audio->numberOfSamples / audio->numberOfChannels : 0;
    QelAudioPlaybackStreamPlayAudioFrame(self->stream_, &copy);
    QelAudioFrameDestruct(&copy);
  }
  // Seconds of sound decoded.
  double Seconds() const { return static_cast<double>(samples_.load()) / qel::test::kEndToEndAudioRate; }
  // The far end's source the sound came from; valid while the call is.
  const QelRemoteSource* Source() const { return source_.load(); }

 private:
  QelAudioPlaybackDevice device_{};
  QelAudioPlaybackStream* stream_ = nullptr;
  bool initialized_ = false;
  bool built_ = false;
  std::atomic<int> frames_{0};
  std::atomic<QelUint64> samples_{0};
  std::atomic<const QelRemoteSource*> source_{nullptr};
};

// The near end's microphone: the ALSA file capture, paced by the monotonic
// clock, with the voice processing the capturer starts with; each frame
// goes to the call's local source.
class EndToEndMicrophone {
 public:
  bool Start(const QelLocalSource* source) {
    source_ = source;
    if (!QelAudioCapturerInitialize()) return false;
    initialized_ = true;
    QelAudioDeviceInfo info = EndToEndDevice("qele2ecap");
    built_ = QelAudioCapturerConstruct(&capturer_, &info, QelAllocatorGetDefault()) != nullptr;
    QelAudioDeviceInfoDestruct(&info);
    if (!built_) return false;
    QelAudioCapturerCoreAudioSetClock(&capturer_.platform, QelAudioClockGetMonotonic());
    QelMediaFormat fl32;
    QelMediaFormatConstructCStr(&fl32, "fl32");
    const bool started = QelAudioCapturerStart(&capturer_, qel::test::kEndToEndAudioRate, 1, &fl32, 20,
                                               &EndToEndMicrophone::Captured, this);
    QelMediaFormatDestruct(&fl32);
    return started;
  }
  void Stop() {
    if (built_) QelAudioCapturerStop(&capturer_);
  }
  ~EndToEndMicrophone() {
    if (built_) {
      QelAudioCapturerStop(&capturer_);
      QelAudioCapturerDestruct(&capturer_);
    }
    if (initialized_) QelAudioCapturerUninitialize();
  }
  int Frames() const { return frames_.load(); }

 private:
  static void Captured(QelAudioCapturer*, const QelAudioFrame* frame, void* data) {
    auto* self = static_cast<EndToEndMicrophone*>(data);
    ++self->frames_;
    QelLocalSourceSendFrame(self->source_, frame);
  }
  QelAudioCapturer capturer_{};
  const QelLocalSource* source_ = nullptr;
  bool initialized_ = false;
  bool built_ = false;
  std::atomic<int> frames_{0};
};

// One side of the road: its XMPP service bound to resource "desk" and the
// call end whose client user logs in through it.
struct EndToEndCallSide {
  QelXmppService* service = nullptr;
  std::unique_ptr<CallMediaEnd> end;
};

// Alice ends the call; each side reports its end once, Bob hearing that his
// peer ended it.
// Calls between our clients each ask for the peer's sources (as a page
// showing them does) rather than being sent everything: once the peer's
// sources are known, `end` asks for all of them.
bool EndToEndShowPeerSources(CallMediaEnd* end) {
  return qel::test::WaitUntil([end] { return qel::test::CallMediaShowPeerSources(end); }, std::chrono::seconds(10));
}

void EndToEndHangUp(CallMediaEnd* alice, CallMediaEnd* bob) {
  EXPECT_TRUE(QelCallHangUp(&alice->call));
  const std::pair<CallMediaEnd*, std::string> ends[] = {
      {alice, "CallEnded " + std::to_string(QEL_CALLENDREASON_Ended)},
      {bob, "CallEnded " + std::to_string(QEL_CALLENDREASON_ParticipantEnded)}};
  for (const auto& [end, line] : ends) {
    EXPECT_TRUE(end->recorder->WaitFor(line));
    EXPECT_EQ(end->recorder->LinesStartingWith("CallEnded"), std::vector<std::string>{line});
    EXPECT_EQ(QelCallGetConnectState(&end->call), QEL_CALLCONNECTSTATE_Ended);
  }
}

// What the two ends counted of the audio once the last receiver report
// came: the packets sent are those received and those the receiver's
// report counted lost (but for a few at the very end, which no later
// packet shows lost); the decoder declared at most those lost (a loss just
// before a marked packet is a new start, not a gap), and at least `lost`;
// bytes (with and without RTP headers) sent are those received when
// nothing was lost; the sender measured a round trip.
bool EndToEndCountsAgree(const QelClientSenderStatistics& sent, const QelClientReceiverStatistics& received,
                         QelUint lost) {
  const auto reported = static_cast<QelUint>(sent.cumulativeLost);
  const QelUint accounted = received.packetsReceived + reported;
  return sent.cumulativeLost >= 0 && sent.packetsSent >= accounted &&
         sent.packetsSent <= accounted + (lost != 0 ? 3 : 0) && received.lostPackets <= reported;
}

// Waits until what `read` gives agrees, then states it; the sender's round trip.
QelTime EndToEndExpectCountsAgree(
    const std::function<bool(QelClientSenderStatistics*, QelClientReceiverStatistics*)>& read, QelUint lost) {
  QelClientSenderStatistics sent{};
  QelClientReceiverStatistics received{};
  const bool settled = qel::test::WaitFor([&] {
    sent = QelClientSenderStatistics{};
    received = QelClientReceiverStatistics{};
    return read(&sent, &received) && EndToEndCountsAgree(sent, received, lost);
  });
  EXPECT_TRUE(settled) << "sent " << sent.packetsSent << " lost (reported) " << sent.cumulativeLost << ", received "
                       << received.packetsReceived << " lost " << received.lostPackets;
  EXPECT_GE(received.lostPackets, lost);
  if (sent.cumulativeLost == 0) {
    EXPECT_EQ(sent.bytesSent, received.bytesReceived);
    EXPECT_EQ(sent.payloadBytesSent, received.payloadBytesReceived);
  }
  EXPECT_GT(sent.roundTripTime, 0);
  EXPECT_LT(sent.roundTripTime, 1000000000);
  return sent.roundTripTime;
}

QelTime EndToEndExpectStatisticsAgree(const QelLocalSource* microphone, const QelRemoteSource* source, QelUint lost) {
  return EndToEndExpectCountsAgree(
      [&](QelClientSenderStatistics* sent, QelClientReceiverStatistics* received) {
        return QelLocalSourceGetStats(microphone, sent) && QelRemoteSourceGetStatistics(source, received);
      },
      lost);
}

// The first source Alice heard audio from (Bob's answer), once a call.
std::atomic<const QelRemoteSource*> gEndToEndAliceHeard{nullptr};
void EndToEndAliceHears(QelClientUser*, const QelCall*, const QelRemoteSource* source, const QelMediaFrame* frame,
                        void*) {
  const QelRemoteSource* none = nullptr;
  if (frame != nullptr) gEndToEndAliceHeard.compare_exchange_strong(none, source);
}

// Fake-codec calls between two processes. Each process keeps, per medium
// (0 audio, 1 video), the far end's source its call delivered frames of and
// how many.
struct EndToEndFakeHeard {
  std::atomic<const QelRemoteSource*> source{nullptr};
  std::atomic<long long> frames{0};
};
EndToEndFakeHeard gEndToEndFakeHeard[2];
void EndToEndFakeHears(QelClientUser*, const QelCall*, const QelRemoteSource* source, const QelMediaFrame* frame,
                       void*) {
  if (frame == nullptr) return;
  EndToEndFakeHeard& heard = gEndToEndFakeHeard[frame->type == QEL_MEDIATYPE_Video ? 1 : 0];
  const QelRemoteSource* none = nullptr;
  heard.source.compare_exchange_strong(none, source);
  if (heard.source.load() == source) ++heard.frames;
}

// One medium's counts at one end: what it sent of its own source and
// received of the far end's.
struct EndToEndFakeCounts {
  QelClientSenderStatistics sent{};
  QelClientReceiverStatistics received{};
  long long framesSent = 0;
  long long framesReceived = 0;
};

bool EndToEndFakeCountsOf(const QelLocalSource* local, long long framesSent, int medium, EndToEndFakeCounts* counts) {
  counts->framesSent = framesSent;
  counts->framesReceived = gEndToEndFakeHeard[medium].frames.load();
  const QelRemoteSource* remote = gEndToEndFakeHeard[medium].source.load();
  return remote != nullptr && QelLocalSourceGetStats(local, &counts->sent) &&
         QelRemoteSourceGetStatistics(remote, &counts->received);
}

// "S packets bytes payload reported-lost FIRs-honoured NACKs-received
// round-trip frames R packets bytes payload lost FIRs-sent NACKs-sent frames".
std::string EndToEndFakeCountsText(const EndToEndFakeCounts& c) {
  return "S " + std::to_string(c.sent.packetsSent) + ' ' + std::to_string(c.sent.bytesSent) + ' ' +
         std::to_string(c.sent.payloadBytesSent) + ' ' + std::to_string(c.sent.cumulativeLost) + ' ' +
         std::to_string(c.sent.firsHonoured) + ' ' + std::to_string(c.sent.nacksReceived) + ' ' +
         std::to_string(static_cast<long long>(c.sent.roundTripTime)) + ' ' + std::to_string(c.framesSent) + " R " +
         std::to_string(c.received.packetsReceived) + ' ' + std::to_string(c.received.bytesReceived) + ' ' +
         std::to_string(c.received.payloadBytesReceived) + ' ' + std::to_string(c.received.lostPackets) + ' ' +
         std::to_string(c.received.firsSent) + ' ' + std::to_string(c.received.nacksSent) + ' ' +
         std::to_string(c.framesReceived);
}

bool EndToEndFakeCountsRead(std::istream& in, EndToEndFakeCounts* c) {
  std::string s, r;
  long long rtt = 0;
  if (!(in >> s >> c->sent.packetsSent >> c->sent.bytesSent >> c->sent.payloadBytesSent >> c->sent.cumulativeLost >>
        c->sent.firsHonoured >> c->sent.nacksReceived >> rtt >> c->framesSent >> r >> c->received.packetsReceived >>
        c->received.bytesReceived >> c->received.payloadBytesReceived >> c->received.lostPackets >>
        c->received.firsSent >> c->received.nacksSent >> c->framesReceived) ||
      s != "S" || r != "R")
    return false;
  c->sent.roundTripTime = rtt;
  return true;
}

// Whether one direction of a medium agrees across the ends, `from` the
// sender's counts and `to` the receiver's. On a clean path the packets
// are as EndToEndCountsAgree has them, and so are the bytes, and every
// frame arrived. Through loss, the packets that arrived are at least three
// in four of those sent and at most those with one resend per NACK; no
// more frames arrived than were sent, and at least two in three (a frame
// whose resend came late is dropped). The sender honoured no FIR the
// receiver did not send.
bool EndToEndFakeAgree(const EndToEndFakeCounts& from, const EndToEndFakeCounts& to, bool impaired) {
  const QelUint sent = from.sent.packetsSent, arrived = to.received.packetsReceived;
  const bool packets = impaired ? 4 * arrived >= 3 * sent && arrived <= sent + from.sent.nacksReceived
                                : EndToEndCountsAgree(from.sent, to.received, 0);
  const bool frames = impaired ? to.framesReceived <= from.framesSent && 3 * to.framesReceived >= 2 * from.framesSent
                               : to.framesReceived == from.framesSent;
  // Resends, asked for after reordering, arrive on top of what was sent;
  // without them the bytes are the same (their count follows the packets'
  // a little later).
  const bool bytes = impaired || to.received.nacksSent != 0 ||
                     (from.sent.bytesSent == to.received.bytesReceived &&
                      from.sent.payloadBytesSent == to.received.payloadBytesReceived);
  return packets && frames && bytes && from.framesSent > 0 && from.sent.firsHonoured <= to.received.firsSent;
}

// Waits until what `read` gives (sender's counts, receiver's) agrees, then
// states it; the sender's round trip.
QelTime EndToEndExpectFakeAgree(const std::function<bool(EndToEndFakeCounts*, EndToEndFakeCounts*)>& read,
                                bool impaired, const std::string& what) {
  EndToEndFakeCounts from, to;
  const bool settled = qel::test::WaitFor([&] {
    from = EndToEndFakeCounts{};
    to = EndToEndFakeCounts{};
    return read(&from, &to) && EndToEndFakeAgree(from, to, impaired);
  });
  EXPECT_TRUE(settled) << what << ": sender " << EndToEndFakeCountsText(from) << ", receiver "
                       << EndToEndFakeCountsText(to);
  // What was lost on the way was asked for again, and the sender heard it.
  if (impaired) {
    EXPECT_GT(to.received.nacksSent, 0u) << what;
    EXPECT_GT(from.sent.nacksReceived, 0u) << what;
  }
  EXPECT_GT(from.sent.roundTripTime, 0) << what;
  EXPECT_LT(from.sent.roundTripTime, 1000000000) << what;
  return from.sent.roundTripTime;
}

class EndToEndCallInterop : public qel::test::XmppLoopbackStackTest {
 protected:
  void SetUp() override {
    // The road is the point of this test: without prosody it fails.
    ASSERT_EQ(access(qel::test::ProsodyFixture::kProgram, X_OK), 0) << qel::test::ProsodyFixture::kProgram;
    XmppLoopbackStackTest::SetUp();
    ASSERT_TRUE(QelClientInitialize());
    ASSERT_TRUE(QelIceInitialize());
    ASSERT_TRUE(QelOpusPlugInInitialize());
    ASSERT_TRUE(QelTurnInitialize());
    clientStarted_ = true;
    ASSERT_NO_FATAL_FAILURE(network_.Start("EndToEndCall", false));
    networkStarted_ = true;
    if (startsProsody_) {
      ASSERT_NO_FATAL_FAILURE(StartProsody(&prosody_, QEL_XMPP_WORK_DIR, {"alice", "bob"}));
      prosodyPort_ = prosody_->clientPort();
    }
    // The Jingle contents' candidates are read into addresses of the media
    // sessions' own UDP transport.
    QelTransportManagerConstruct(&transports_, allocator_);
    transportsBuilt_ = QelTransportManagerRegisterTransport(&transports_, network_.udp);
    ASSERT_TRUE(transportsBuilt_);
  }
  void TearDown() override {
    for (EndToEndCallSide* side : {&alice_, &bob_}) {
      if (side->end != nullptr) side->end->Release();
    }
    for (EndToEndCallSide* side : {&alice_, &bob_}) {
      if (side->service == nullptr) continue;
      QelXmppServiceStop(side->service);
      QelXmppServiceRelease(side->service);
    }
    for (EndToEndCallSide* side : {&alice_, &bob_}) side->end.reset();
    if (transportsBuilt_) {
      QelTransportManagerUnregisterTransport(&transports_, network_.udp);
      QelTransportManagerDestruct(&transports_);
    }
    if (networkStarted_) network_.Stop();
    impairment_.reset();
    nat_.reset();
    if (clientStarted_) {
      QelTurnUninitialize();
      QelOpusPlugInUninitialize();
      QelIceUninitialize();
      QelClientUninitialize();
    }
    prosody_.reset();
    XmppLoopbackStackTest::TearDown();
  }

  // `user`'s service and call end, logged in through the end's client user.
  // With `bindAddress` ("host:0"), the fake codecs' lines bind there.
  void LogIn(const std::string& user, EndToEndCallSide* side, bool useIce, const char* bindAddress = nullptr) {
    QelTransportAddress local;
    QelTransportAddress agent;
    MakeAddresses(&local, &agent, QelUint16(prosodyPort_));
    side->service =
        qel::test::XmppLocalhostClientService((user + "@localhost").c_str(), &local, &agent, &timers_, allocator_);
    ASSERT_NE(side->service, nullptr);
    QelXmppServiceSetTransportManager(side->service, &transports_);
    QelString resource;
    QelStringConstructCStr(&resource, "desk", allocator_);
    QelXmppServiceSetResource(side->service, &resource);
    QelStringDestruct(&resource);
    ASSERT_TRUE(QelXmppServiceStart(side->service));
    side->end =
        std::make_unique<CallMediaEnd>(network_.udp, network_.srtpFactory, network_.timers, useIce, true, bindAddress);
    ASSERT_EQ(
        QelClientUserBindSignalingInterface(&side->end->user, QelXmppServiceGetUserSignalingInterface(side->service)),
        0);
    ASSERT_TRUE(qel::test::WaitFor([&] { return QelClientUserGetState(&side->end->user) == QEL_USERSTATE_LoggedIn; }))
        << user << ProsodyLog();
    side->end->recorder->Clear();
  }

  // The namespaces with their NATs and coturn; a missing program fails.
  // With `drop`, host A reaches coturn through the seeded impairment relay
  // on the public network, which drops that share of what host A sends
  // (and holds back `reorder` of it until the next has gone).
  void StartNat(double drop = 0, double reorder = 0) {
    nat_ = std::make_unique<qel::test::NatTurnConferenceNetwork>();
    std::function<std::string(const qel::test::NatTopology&)> frontOfA;
    if (drop > 0) {
      frontOfA = [this, drop, reorder](const qel::test::NatTopology& topology) {
        const std::string coturn =
            std::string(qel::test::NatStunServer::kAddress) + ":" + std::to_string(qel::test::NatStunServer::kPort);
        topology.publicNet.Run([&] {
          std::vector<std::string> relay{"/usr/bin/python3",
                                         QEL_IMPAIRMENT_RELAY,
                                         "--listen=" + std::string(qel::test::NatStunServer::kAddress) + ":0",
                                         "--target=" + coturn,
                                         "--seed=73",
                                         "--drop=" + std::to_string(drop)};
          if (reorder > 0) relay.push_back("--reorder=" + std::to_string(reorder));
          impairment_ = std::make_unique<qel::test::PeerProcess>(relay, kEndToEndFolder + "/impairment.log");
        });
        const std::string port = ImpairmentPort();
        return port.empty() ? port : std::string(qel::test::NatStunServer::kAddress) + ":" + port;
      };
    }
    const char* missing = nat_->Start(network_.udp, network_.timers, kEndToEndFolder + "/", frontOfA);
    ASSERT_EQ(missing, nullptr) << missing << (nat_->server_ != nullptr ? nat_->server_->Log() : "");
  }

  // The port the impairment relay listens on, once it says; "" when it does not.
  std::string ImpairmentPort() {
    std::string port;
    qel::test::WaitUntil(
        [&] {
          const std::string text = impairment_->Log();
          const std::size_t ready = text.find("READY ");
          if (ready == std::string::npos || text.find('\n', ready) == std::string::npos) return false;
          port = text.substr(ready + 6, text.find('\n', ready) - ready - 6);
          return true;
        },
        std::chrono::seconds(10));
    return port;
  }

  // The speech-like signal Alice says, written to her ALSA file capture's
  // input with silence after it.
  static std::vector<float> WriteSpeech() {
    const std::vector<float> said = qel::test::EndToEndSpeechLikeSignal(6.0, 5);
    std::vector<float> input = said;
    input.resize(input.size() + 3 * qel::test::kEndToEndAudioRate, 0.0f);
    qel::test::EndToEndWriteFloats(kEndToEndFolder + "/capture.raw", qel::test::EndToEndStereo(input));
    return said;
  }
  // What was played into `file`, aligned with what was said, correlates at
  // least `floor` over the middle of the call.
  static void ExpectHeard(const std::vector<float>& said, const std::string& file, double floor) {
    const std::vector<float> played = qel::test::EndToEndLeft(qel::test::EndToEndReadFloats(file));
    const qel::test::EndToEndAlignment aligned = qel::test::EndToEndAlign(said, played, 1.5, 4.5, 2.0);
    std::printf("end-to-end call: correlation %.3f at %.1f ms\n", aligned.correlation,
                1000.0 * static_cast<double>(aligned.delay) / qel::test::kEndToEndAudioRate);
    EXPECT_GE(aligned.correlation, floor);
  }

  // Alice says the speech-like signal into her ALSA file capture during a
  // call to Bob on loopback, whose ALSA file playback plays what arrives.
  void SaySpeechThroughTheCall() {
    ASSERT_TRUE(kEndToEndAlsaConfigured);
    const std::vector<float> said = WriteSpeech();
    ASSERT_NO_FATAL_FAILURE(LogIn("alice", &alice_, true));
    ASSERT_NO_FATAL_FAILURE(LogIn("bob", &bob_, true));
    CallMediaEnd& alice = *alice_.end;
    CallMediaEnd& bob = *bob_.end;
    qel::test::EndToEndUseOpus(&alice.user, network_.udp, "127.0.0.1:0");
    qel::test::EndToEndUseOpus(&bob.user, network_.udp, "127.0.0.1:0");
    EndToEndSpeaker speaker;
    bob.user.callbacks.peerMediaReceived = &EndToEndSpeaker::Received;

    ASSERT_TRUE(qel::test::CallMediaPlace(&alice, &bob, "bob@localhost/desk"));
    QelLocalSource microphone{};
    ASSERT_TRUE(alice.Start(&microphone, QEL_SOURCETYPE_InteractiveAudio, "mic"));
    ASSERT_TRUE(QelCallStart(&alice.call));
    ASSERT_TRUE(qel::test::WaitFor([&] { return bob.call.ref != nullptr; })) << prosody_->Log();
    ASSERT_TRUE(bob.WaitGathered());
    // Bob answers with a tone of his own, so that each end sends, receives
    // and measures a round trip.
    QelLocalSource answer{};
    ASSERT_TRUE(bob.Start(&answer, QEL_SOURCETYPE_InteractiveAudio, "answer"));
    gEndToEndAliceHeard = nullptr;
    alice.user.callbacks.peerMediaReceived = &EndToEndAliceHears;
    ASSERT_TRUE(QelCallAccept(&bob.call));
    ASSERT_TRUE(alice.recorder->WaitFor("CallAnswered")) << prosody_->Log();
    ASSERT_TRUE(EndToEndShowPeerSources(&alice));
    ASSERT_TRUE(EndToEndShowPeerSources(&bob));

    ASSERT_TRUE(speaker.Start());
    {
      EndToEndMicrophone capture;
      ASSERT_TRUE(capture.Start(&microphone));
      std::atomic<bool> answering{true};
      std::thread tone([&] {
        unsigned phase = 0;
        for (auto next = std::chrono::steady_clock::now(); answering; next += std::chrono::milliseconds(20)) {
          qel::test::EndToEndSendTone(&answer, &phase);
          std::this_thread::sleep_until(next + std::chrono::milliseconds(20));
        }
      });
      std::this_thread::sleep_for(std::chrono::milliseconds(7000));
      capture.Stop();
      answering = false;
      tone.join();
      EXPECT_GE(capture.Frames(), 300);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_GE(speaker.Seconds(), 5.5);
    ASSERT_NE(speaker.Source(), nullptr);
    // Both directions agree; the two ends measured the same round trip
    // (loopback and the namespaces' links add next to nothing to it).
    ASSERT_NE(gEndToEndAliceHeard.load(), nullptr);
    const QelTime there = EndToEndExpectStatisticsAgree(&microphone, speaker.Source(), 0);
    const QelTime back = EndToEndExpectStatisticsAgree(&answer, gEndToEndAliceHeard.load(), 0);
    EXPECT_LT(std::llabs(there - back), 50000000LL) << there << " ns against " << back << " ns";
    EndToEndHangUp(&alice, &bob);
    qel::test::CallMediaRelease({&microphone, &answer});
    ExpectHeard(said, kEndToEndFolder + "/played.raw", 0.9);
  }

  // tshark reads TLS in the XMPP streams, STUN, TURN's ChannelData and RTP
  // on Alice's side of her NAT, and finds none of them from our side
  // malformed or amiss. (Her SRTCP compounds, encrypted past their first
  // report, are left undecoded by tshark's RTCP heuristics.)
  void ExpectCleanCaptures(qel::test::NatTurnConferenceCapture* streams, qel::test::NatTurnConferenceCapture* inside) {
    const std::string port = std::to_string(prosody_->clientPort());
    const std::string xmpp = "-d tcp.port==" + port + ",xmpp";
    const std::string amiss = "(_ws.malformed || _ws.expert.severity >= \"Warning\")";
    EXPECT_GT(streams->Count("tls && tcp.dstport == " + port, xmpp), 0);
    EXPECT_EQ(streams->Count("(tls || xmpp) && tcp.dstport == " + port + " && " + amiss, xmpp), 0);
    const std::string alice = "ip.src == " + std::string(qel::test::NatTopology::kHostA);
    EXPECT_GT(inside->Count(alice + " && stun.type"), 0);
    EXPECT_GT(inside->Count(alice + " && stun.channel && rtp"), 0);
    EXPECT_EQ(inside->Count(alice + " && (stun || rtp || rtcp) && " + amiss), 0);
  }

  std::string ProsodyLog() const { return prosody_ != nullptr ? prosody_->Log() : ""; }

  // A process of Bob's own (the peer test of this program) on host B: it
  // logs in, answers Alice's call with a tone, plays what it hears through
  // its own ALSA file playback and leaves that and its counts in `out`.
  // `peer` names the peer test Bob's process runs; without the NAT he
  // stays on loopback.
  std::unique_ptr<qel::test::PeerProcess> StartBob(const std::string& out,
                                                   const std::string& peer = "DISABLED_BobAnswersAndPlays") {
    // Nothing of an earlier call's Bob stays: his "done" would end this one's at once.
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    return std::make_unique<qel::test::PeerProcess>(
        std::vector<std::string>{
            std::filesystem::read_symlink("/proc/self/exe").string(), "--gtest_filter=EndToEndCallPeer." + peer,
            "--gtest_also_run_disabled_tests", "--peer-port=" + std::to_string(prosodyPort_),
            "--peer-cert=" + prosody_->folder() + "/certificate.pem",
            "--peer-host=" + (nat_ != nullptr ? nat_->topology_->hostB.Path() : std::string()), "--peer-out=" + out},
        out + "/bob.log");
  }

  bool startsProsody_ = true;
  unsigned prosodyPort_ = 0;
  std::unique_ptr<qel::test::ProsodyFixture> prosody_;
  qel::test::MediaTestNetwork network_;
  std::unique_ptr<qel::test::NatTurnConferenceNetwork> nat_;
  std::unique_ptr<qel::test::PeerProcess> impairment_;
  QelTransportManager transports_{};
  EndToEndCallSide alice_;
  EndToEndCallSide bob_;
  bool transportsBuilt_ = false;
  bool networkStarted_ = false;
  bool clientStarted_ = false;
};

TEST_F(EndToEndCallInterop, TwoClientsCallOverJingleWithIceAndSrtpAndEndOnce) {
  ASSERT_NO_FATAL_FAILURE(LogIn("alice", &alice_, true));
  ASSERT_NO_FATAL_FAILURE(LogIn("bob", &bob_, true));
  CallMediaEnd& alice = *alice_.end;
  CallMediaEnd& bob = *bob_.end;
  ASSERT_TRUE(qel::test::CallMediaPlace(&alice, &bob, "bob@localhost/desk"));
  QelLocalSource microphone{}, camera{};
  ASSERT_TRUE(alice.Start(&microphone, QEL_SOURCETYPE_InteractiveAudio, "mic"));
  ASSERT_TRUE(QelCallStart(&alice.call));
  ASSERT_TRUE(qel::test::WaitFor([&] { return bob.call.ref != nullptr; })) << prosody_->Log();
  ASSERT_TRUE(bob.WaitGathered());
  ASSERT_TRUE(bob.Start(&camera, QEL_SOURCETYPE_InteractiveVideo, "cam"));
  ASSERT_TRUE(QelCallAccept(&bob.call));
  EXPECT_TRUE(alice.recorder->WaitFor("CallAnswered")) << prosody_->Log();
  ASSERT_TRUE(EndToEndShowPeerSources(&alice));
  ASSERT_TRUE(EndToEndShowPeerSources(&bob));
  EXPECT_TRUE(qel::test::CallMediaFlow(&alice, &bob, &microphone, &camera, "PeerMediaReceived alice@localhost/desk/1",
                                       "PeerMediaReceived bob@localhost/desk/1"))
      << ::testing::PrintToString(alice.recorder->Lines()) << ::testing::PrintToString(bob.recorder->Lines());
  qel::test::CallMediaExpectLinesAgree(&alice, &bob, &microphone, &camera);

  EndToEndHangUp(&alice, &bob);
  qel::test::CallMediaRelease({&microphone, &camera});
}

// Speech-like sound crosses the call: Alice's capturer reads it through the
// ALSA file capture, her call sends it as Opus over ICE and SRTP, Bob's
// call decodes it and his playback writes it through the ALSA file
// playback; once aligned, the middle of what Bob played is what Alice said.
TEST_F(EndToEndCallInterop, OpusSpeechCrossesFromAlsaCaptureToAlsaPlayback) {
  ASSERT_NO_FATAL_FAILURE(SaySpeechThroughTheCall());
}

// Bob's counts, as his process leaves them: what he received of Alice's
// audio ("R packets bytes payload lost") and sent of his own ("S packets
// bytes payload reported-lost round-trip").
bool EndToEndReadBobCounts(const std::string& path, QelClientReceiverStatistics* received,
                           QelClientSenderStatistics* sent) {
  std::ifstream in(path);
  std::string r, s;
  long long rtt = 0;
  if (!(in >> r >> received->packetsReceived >> received->bytesReceived >> received->payloadBytesReceived >>
        received->lostPackets >> s >> sent->packetsSent >> sent->bytesSent >> sent->payloadBytesSent >>
        sent->cumulativeLost >> rtt) ||
      r != "R" || s != "S")
    return false;
  sent->roundTripTime = rtt;
  return true;
}

void EndToEndWriteBobCounts(const std::string& path, const QelClientReceiverStatistics& received,
                            const QelClientSenderStatistics& sent) {
  {
    std::ofstream out(path + ".new");
    out << "R " << received.packetsReceived << ' ' << received.bytesReceived << ' ' << received.payloadBytesReceived
        << ' ' << received.lostPackets << "\nS " << sent.packetsSent << ' ' << sent.bytesSent << ' '
        << sent.payloadBytesSent << ' ' << sent.cumulativeLost << ' ' << static_cast<long long>(sent.roundTripTime)
        << '\n';
  }
  std::filesystem::rename(path + ".new", path);
}

// Two processes: Alice's (the test, with prosody, the NATs and coturn) and
// Bob's, started by it on host B, each behind a symmetric NAT and gathering
// on a relay of coturn alone. Alice says the speech-like signal; what Bob's
// process played correlates with it at least `floor`, each side's counts
// agree with the other process's, and both end the call once. With `drop`,
// that share of what Alice sends to coturn is lost on the way (seeded);
// without, the call's leg is captured and read by tshark.
class EndToEndTwoProcessCall : public EndToEndCallInterop {
 protected:
  void Call(double drop, double floor) {
    ASSERT_TRUE(kEndToEndAlsaConfigured);
    ASSERT_NO_FATAL_FAILURE(StartNat(drop));
    const std::vector<float> said = WriteSpeech();
    // The call's leg: the XMPP streams to prosody on loopback, and Alice's
    // side of her NAT (her TURN exchanges and the media inside them).
    std::unique_ptr<qel::test::NatTurnConferenceCapture> streams, inside;
    if (drop == 0) {
      streams = std::make_unique<qel::test::NatTurnConferenceCapture>(nullptr, std::vector<std::string>{"lo"},
                                                                      kEndToEndFolder + "/streams.pcapng",
                                                                      "tcp port " + std::to_string(prosodyPort_));
      inside = std::make_unique<qel::test::NatTurnConferenceCapture>(
          &nat_->topology_->natA, std::vector<std::string>{"lan"}, kEndToEndFolder + "/inside.pcapng");
      ASSERT_TRUE(streams->started() && inside->started());
    }
    ASSERT_NO_FATAL_FAILURE(LogIn("alice", &alice_, true));
    CallMediaEnd& alice = *alice_.end;
    const std::string out = kEndToEndFolder + "/bob";
    std::unique_ptr<qel::test::PeerProcess> bob = StartBob(out);
    ASSERT_TRUE(qel::test::WaitUntil([&] { return bob->Log().find("BOB READY") != std::string::npos; },
                                     std::chrono::seconds(60)))
        << bob->Log();

    const std::string hostA = std::string(qel::test::NatTopology::kHostA) + ":0";
    qel::test::EndToEndUseOpus(&alice.user, network_.udp, hostA.c_str());
    const qel::test::NatTurnConferenceAddresses relay(nat_->Turn(0), hostA);
    alice.prepareSession = [&relay](QelClientMediaSession* session) {
      EXPECT_TRUE(QelClientMediaSessionSetTurnAddresses(session, &relay.vector, true));
    };
    gEndToEndAliceHeard = nullptr;
    alice.user.callbacks.peerMediaReceived = &EndToEndAliceHears;
    bool offered = false;
    nat_->topology_->hostA.Run([&] { offered = qel::test::CallMediaOffer(&alice, "bob@localhost/desk"); });
    ASSERT_TRUE(offered);
    QelLocalSource microphone{};
    ASSERT_TRUE(alice.Start(&microphone, QEL_SOURCETYPE_InteractiveAudio, "mic"));
    ASSERT_TRUE(QelCallStart(&alice.call));
    ASSERT_TRUE(alice.recorder->WaitFor("CallAnswered")) << bob->Log();
    ASSERT_TRUE(EndToEndShowPeerSources(&alice));
    {
      EndToEndMicrophone capture;
      ASSERT_TRUE(capture.Start(&microphone));
      std::this_thread::sleep_for(std::chrono::milliseconds(7000));
      capture.Stop();
      EXPECT_GE(capture.Frames(), 300);
    }
    // Alice's path runs between two relayed addresses on coturn.
    const qel::test::CallMediaPath path = qel::test::CallMediaPathOf(&alice, 1);
    EXPECT_TRUE(qel::test::NatTurnConferenceIsRelayed(&path.localAddress)) << path.local;
    EXPECT_TRUE(qel::test::NatTurnConferenceIsRelayed(&path.remoteAddress)) << path.remote;
    // Both directions agree across the processes; the two ends measured the
    // same round trip (the namespaces' links add next to nothing to it).
    ASSERT_NE(gEndToEndAliceHeard.load(), nullptr);
    const std::string counts = out + "/counts";
    const QelTime there = EndToEndExpectCountsAgree(
        [&](QelClientSenderStatistics* sent, QelClientReceiverStatistics* received) {
          QelClientSenderStatistics unused{};
          return QelLocalSourceGetStats(&microphone, sent) && EndToEndReadBobCounts(counts, received, &unused);
        },
        drop > 0 ? 1 : 0);
    const QelTime back = EndToEndExpectCountsAgree(
        [&](QelClientSenderStatistics* sent, QelClientReceiverStatistics* received) {
          QelClientReceiverStatistics unused{};
          return EndToEndReadBobCounts(counts, &unused, sent) &&
                 QelRemoteSourceGetStatistics(gEndToEndAliceHeard.load(), received);
        },
        0);
    EXPECT_LT(std::llabs(there - back), 50000000LL) << there << " ns against " << back << " ns";
    // Bob lets go of the sources before the call ends.
    std::ofstream(out + "/done").close();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(QelCallHangUp(&alice.call));
    EXPECT_TRUE(alice.recorder->WaitFor("CallEnded " + std::to_string(QEL_CALLENDREASON_Ended)));
    EXPECT_EQ(alice.recorder->LinesStartingWith("CallEnded").size(), 1u);
    std::ofstream(out + "/ended").close();
    qel::test::CallMediaRelease({&microphone});
    EXPECT_EQ(bob->Wait(std::chrono::seconds(30)), 0) << bob->Log();
    EXPECT_NE(bob->Log().find("BOB DONE"), std::string::npos) << bob->Log();
    ExpectHeard(said, out + "/played.raw", floor);
    if (drop == 0) ExpectCleanCaptures(streams.get(), inside.get());
    if (drop > 0) ExpectDropped();
  }

  // The relay's counts of the impaired direction: "up: seen=N ... dropped=M
  // ... reordered=K"; it dropped some, and with `reordered` also held some back.
  void ExpectDropped(bool reordered = false) {
    impairment_->Stop();
    const std::string counts = impairment_->Log();
    const std::size_t up = counts.find("up: ");
    ASSERT_NE(up, std::string::npos) << counts;
    for (const std::string& name : {std::string(" dropped="), std::string(" reordered=")}) {
      if (name == " reordered=" && !reordered) continue;
      const std::size_t at = counts.find(name, up);
      ASSERT_NE(at, std::string::npos) << counts;
      EXPECT_GT(std::stoi(counts.substr(at + name.size())), 0) << counts;
    }
  }
};

TEST_F(EndToEndTwoProcessCall, OpusSpeechCrossesBehindNatsThroughTheTurnRelay) {
  ASSERT_NO_FATAL_FAILURE(Call(0, 0.9));
}

// The receiver conceals what is lost, and the call still carries her speech.
TEST_F(EndToEndTwoProcessCall, OpusSpeechSurvivesFivePercentLossOnTheWayToTheRelay) {
  ASSERT_NO_FATAL_FAILURE(Call(0.05, 0.8));
}

// Bob's process, started by the test above (never alone): no prosody of
// its own, the server, its certificate, his host's namespace and the
// folder for what he leaves given on the command line.
class EndToEndCallPeer : public EndToEndCallInterop {
 protected:
  EndToEndCallPeer() { startsProsody_ = false; }
  static std::string Argument(const std::string& name) {
    const std::string prefix = "--peer-" + name + "=";
    for (const std::string& argument : ::testing::internal::GetArgvs()) {
      if (argument.rfind(prefix, 0) == 0) return argument.substr(prefix.size());
    }
    return "";
  }
  // The offer arrives on the XMPP thread, where the call gathers: its
  // sockets open in host B's namespace, and it gathers on `relay` alone.
  static void GatherInHostB(CallMediaEnd* bob, const std::string& hostPath,
                            const qel::test::NatTurnConferenceAddresses* relay) {
    bob->prepareSession = [relay, hostPath](QelClientMediaSession* session) {
      const int entered = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
      EXPECT_TRUE(entered >= 0 && setns(entered, CLONE_NEWNET) == 0);
      if (entered >= 0) close(entered);
      EXPECT_TRUE(QelClientMediaSessionSetTurnAddresses(session, &relay->vector, true));
    };
  }
};

TEST_F(EndToEndCallPeer, DISABLED_BobAnswersAndPlays) {
  ASSERT_TRUE(kEndToEndAlsaConfigured);
  const std::string out = Argument("out"), hostPath = Argument("host");
  ASSERT_FALSE(out.empty() || hostPath.empty() || Argument("port").empty());
  UseStartTls(Argument("cert"), "localhost");
  prosodyPort_ = static_cast<unsigned>(std::stoul(Argument("port")));
  const qel::test::NetworkNamespace host(hostPath);
  QelTurnUdpTransport turn{};
  const std::string coturn =
      std::string(qel::test::NatStunServer::kAddress) + ":" + std::to_string(qel::test::NatStunServer::kPort);
  ASSERT_TRUE(qel::test::NatTurnConferenceNetwork::BuildRelay(host, network_.udp, network_.timers, coturn, &turn));
  // The TURN transport goes once the call that runs through it has.
  struct TurnGone {
    QelTurnUdpTransport* turn;
    ~TurnGone() { QelTurnUdpTransportDestruct(turn); }
  };
  ASSERT_NO_FATAL_FAILURE(LogIn("bob", &bob_, true));
  CallMediaEnd& bob = *bob_.end;
  {
    const TurnGone gone{&turn};
    const std::string hostB = std::string(qel::test::NatTopology::kHostB) + ":0";
    qel::test::EndToEndUseOpus(&bob.user, network_.udp, hostB.c_str());
    const qel::test::NatTurnConferenceAddresses relay(QelTurnUdpTransportGetBase(&turn), hostB);
    GatherInHostB(&bob, hostPath, &relay);
    qel::test::CallMediaTakeInvitations(&bob);
    EndToEndSpeaker speaker;
    bob.user.callbacks.peerMediaReceived = &EndToEndSpeaker::Received;
    std::printf("BOB READY\n");
    std::fflush(stdout);
    ASSERT_TRUE(qel::test::WaitUntil([&] { return bob.call.ref != nullptr; }, std::chrono::seconds(60)));
    ASSERT_TRUE(bob.WaitGathered());
    QelLocalSource answer{};
    ASSERT_TRUE(bob.Start(&answer, QEL_SOURCETYPE_InteractiveAudio, "answer"));
    ASSERT_TRUE(QelCallAccept(&bob.call));
    ASSERT_TRUE(EndToEndShowPeerSources(&bob));
    ASSERT_TRUE(speaker.Start());
    // A tone while Alice speaks; the counts of both directions until she
    // says she has read them.
    unsigned phase = 0;
    double heard = 0;
    auto quietSince = std::chrono::steady_clock::now();
    const auto limit = quietSince + std::chrono::seconds(60);
    bool answering = true;
    for (auto next = quietSince; std::chrono::steady_clock::now() < limit && !std::filesystem::exists(out + "/done");
         next += std::chrono::milliseconds(20)) {
      if (speaker.Seconds() > heard) heard = speaker.Seconds(), quietSince = std::chrono::steady_clock::now();
      answering =
          answering && (heard < 1 || std::chrono::steady_clock::now() - quietSince < std::chrono::milliseconds(400));
      if (answering) qel::test::EndToEndSendTone(&answer, &phase);
      QelClientReceiverStatistics received{};
      QelClientSenderStatistics sent{};
      if (speaker.Source() != nullptr && QelRemoteSourceGetStatistics(speaker.Source(), &received) &&
          QelLocalSourceGetStats(&answer, &sent))
        EndToEndWriteBobCounts(out + "/counts", received, sent);
      std::this_thread::sleep_until(next + std::chrono::milliseconds(20));
    }
    const std::string ended = "CallEnded " + std::to_string(QEL_CALLENDREASON_ParticipantEnded);
    EXPECT_TRUE(bob.recorder->WaitFor(ended));
    EXPECT_EQ(bob.recorder->LinesStartingWith("CallEnded"), std::vector<std::string>{ended});
    // As the fake-media peer: Bob lets go only once Alice's end is reported,
    // when his XMPP thread has finished stopping the call's media.
    EXPECT_TRUE(
        qel::test::WaitUntil([&] { return std::filesystem::exists(out + "/ended"); }, std::chrono::seconds(30)));
    qel::test::CallMediaRelease({&answer});
    bob.Release();
  }
  std::filesystem::copy_file(kEndToEndFolder + "/played.raw", out + "/played.raw",
                             std::filesystem::copy_options::overwrite_existing);
  std::printf("BOB DONE\n");
}

// Fake-codec audio and video both ways between Alice's process and Bob's,
// on loopback or behind NATs, Alice's media through coturn with the seeded
// impairment relay (loss and reordering of what she sends) in front of
// it; Alice's call adds a source
// and takes it away again, and Bob's call sees both; each direction's
// counts agree across the processes and the call ends once on each side.
class EndToEndTwoProcessFakeCall : public EndToEndTwoProcessCall {
 protected:
  void TearDown() override {
    // Alice's call goes before the TURN transport it runs through.
    if (alice_.end != nullptr) alice_.end->Release();
    if (turnBuilt_) QelTurnUdpTransportDestruct(&turn_);
    EndToEndTwoProcessCall::TearDown();
    coturn_.reset();
  }

  // coturn on loopback (loopback peers allowed, relayed ports from
  // relayPorts_ up), the seeded impairment relay in front of it, and
  // Alice's TURN transport through the relay.
  void StartLoopbackTurn() {
    const std::string folder = kEndToEndFolder + "/";
    // The port was free when asked; another process may take it before
    // coturn binds it, and then coturn is started again on another.
    int port = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
      port = EndToEndFreeUdpPort();
      ASSERT_NE(port, 0);
      coturn_.reset();
      coturn_ = std::make_unique<qel::test::PeerProcess>(
          std::vector<std::string>{"/usr/bin/turnserver", "-n", "--listening-ip=127.0.0.1",
                                   "--listening-port=" + std::to_string(port), "--relay-ip=127.0.0.1",
                                   "--min-port=" + std::to_string(relayPorts_),
                                   "--max-port=" + std::to_string(relayPorts_ + 99), "--no-tcp", "--no-tcp-relay",
                                   "--no-tls", "--no-dtls", "--no-cli", "--no-rfc5780", "--log-file=stdout",
                                   "--pidfile=" + folder + "turnserver-loopback.pid", "--lt-cred-mech",
                                   "--user=" + qel::test::kNatTurnConferenceAccount.user + ":" +
                                       qel::test::kNatTurnConferenceAccount.password,
                                   "--realm=" + qel::test::kNatTurnConferenceAccount.realm, "--allow-loopback-peers"},
          folder + "turnserver-loopback-" + std::to_string(attempt) + ".log");
      ASSERT_TRUE(qel::test::WaitUntil(
          [&] { return coturn_->Log().find("Total General servers") != std::string::npos; }, std::chrono::seconds(10)))
          << coturn_->Log();
      if (coturn_->Log().find("Cannot bind") == std::string::npos) break;
    }
    ASSERT_EQ(coturn_->Log().find("Cannot bind"), std::string::npos) << coturn_->Log();
    impairment_ = std::make_unique<qel::test::PeerProcess>(
        std::vector<std::string>{"/usr/bin/python3", QEL_IMPAIRMENT_RELAY, "--listen=127.0.0.1:0",
                                 "--target=127.0.0.1:" + std::to_string(port), "--seed=73", "--drop=0.05",
                                 "--reorder=0.05"},
        folder + "impairment.log");
    const std::string relay = ImpairmentPort();
    ASSERT_FALSE(relay.empty()) << impairment_->Log();
    turnBuilt_ = qel::test::NatTurnConferenceNetwork::BuildRelay(
        qel::test::NetworkNamespace("/proc/self/ns/net"), network_.udp, network_.timers, "127.0.0.1:" + relay, &turn_);
    ASSERT_TRUE(turnBuilt_);
  }

  // A UDP port on loopback nobody holds just now.
  static int EndToEndFreeUdpPort() {
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    const bool bound = bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                       getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) == 0;
    close(s);
    return bound ? ntohs(address.sin_port) : 0;
  }

  // Whether `address` is one coturn relays from on loopback.
  bool RelayedOnLoopback(const QelSocketAddress* address) const {
    char text[QEL_SOCKETADDRESS_STRING_SIZE];
    const std::string written = QelSocketAddressToString(address, text, sizeof text);
    return written.rfind("127.0.0.1:", 0) == 0 && address->port >= relayPorts_ && address->port < relayPorts_ + 100;
  }

  // Per process, so that runs side by side do not share coturn's ports.
  const int relayPorts_ = 50000 + 100 * (getpid() % 150);
  std::unique_ptr<qel::test::PeerProcess> coturn_;
  QelTurnUdpTransport turn_{};
  bool turnBuilt_ = false;

  void FakeCall(bool nat) {
    if (nat) {
      ASSERT_NO_FATAL_FAILURE(StartNat(0.05, 0.05));
    } else {
      ASSERT_NO_FATAL_FAILURE(StartLoopbackTurn());
    }
    const std::string hostA = std::string(qel::test::NatTopology::kHostA) + ":0";
    ASSERT_NO_FATAL_FAILURE(LogIn("alice", &alice_, true, nat ? hostA.c_str() : nullptr));
    CallMediaEnd& alice = *alice_.end;
    const std::string out = kEndToEndFolder + "/fake-bob";
    std::unique_ptr<qel::test::PeerProcess> bob = StartBob(out, "DISABLED_BobAnswersWithFakeMedia");
    ASSERT_TRUE(qel::test::WaitUntil([&] { return bob->Log().find("BOB READY") != std::string::npos; },
                                     std::chrono::seconds(60)))
        << bob->Log();
    const qel::test::NatTurnConferenceAddresses relay(nat ? nat_->Turn(0) : QelTurnUdpTransportGetBase(&turn_),
                                                      nat ? hostA : std::string("127.0.0.1:0"));
    alice.prepareSession = [&relay](QelClientMediaSession* session) {
      EXPECT_TRUE(QelClientMediaSessionSetTurnAddresses(session, &relay.vector, true));
    };
    for (EndToEndFakeHeard& heard : gEndToEndFakeHeard) {
      heard.source = nullptr;
      heard.frames = 0;
    }
    alice.user.callbacks.peerMediaReceived = &EndToEndFakeHears;
    bool offered = false;
    const auto offer = [&] { offered = qel::test::CallMediaOffer(&alice, "bob@localhost/desk"); };
    if (nat) {
      nat_->topology_->hostA.Run(offer);
    } else {
      offer();
    }
    ASSERT_TRUE(offered);
    QelLocalSource microphone{}, camera{}, second{};
    ASSERT_TRUE(alice.Start(&microphone, QEL_SOURCETYPE_InteractiveAudio, "mic"));
    ASSERT_TRUE(alice.Start(&camera, QEL_SOURCETYPE_InteractiveVideo, "cam"));
    ASSERT_TRUE(QelCallStart(&alice.call));
    ASSERT_TRUE(alice.recorder->WaitFor("CallAnswered")) << bob->Log();
    ASSERT_TRUE(EndToEndShowPeerSources(&alice));

    long long sent[2] = {0, 0};
    // Frames every 20 ms until `until` holds or `limit` has passed.
    const auto send = [&](std::chrono::milliseconds limit, const std::function<bool()>& until) {
      const auto end = std::chrono::steady_clock::now() + limit;
      for (auto next = std::chrono::steady_clock::now(); next < end; next += std::chrono::milliseconds(20)) {
        sent[0] += qel::test::ConferenceMediaSendAudio(&microphone) == QEL_CLIENTSENDERSTATUS_OK;
        sent[1] += qel::test::ConferenceMediaSendVideo(&camera) == QEL_CLIENTSENDERSTATUS_OK;
        if (until()) return true;
        std::this_thread::sleep_until(next + std::chrono::milliseconds(20));
      }
      return false;
    };
    const auto never = [] { return false; };
    send(std::chrono::milliseconds(2000), never);
    // The call's update: Bob's call sees the second source come and go.
    const auto bobSaw = [&](const std::string& line) {
      std::ifstream in(out + "/sources");
      for (std::string seen; std::getline(in, seen);) {
        if (seen == line) return true;
      }
      return false;
    };
    ASSERT_TRUE(alice.Start(&second, QEL_SOURCETYPE_InteractiveAudio, "mic2"));
    const std::string secondId = std::string("alice@localhost/desk/") + QelLocalSourceGetId(&second);
    EXPECT_TRUE(send(std::chrono::seconds(10), [&] { return bobSaw("PeerSourceAdded " + secondId); })) << bob->Log();
    QelLocalSourceStop(&second);
    EXPECT_TRUE(send(std::chrono::seconds(10), [&] { return bobSaw("PeerSourceRemoved " + secondId); })) << bob->Log();
    send(std::chrono::milliseconds(2000), never);
    // Both stop sending; then each direction of each medium agrees.
    std::ofstream(out + "/quiet").close();
    const QelLocalSource* locals[2] = {&microphone, &camera};
    const auto bobCounts = [&](int medium, EndToEndFakeCounts* counts) {
      std::ifstream in(out + "/counts");
      EndToEndFakeCounts line;
      for (int m = 0; m <= medium; ++m) {
        if (!EndToEndFakeCountsRead(in, &line)) return false;
      }
      *counts = line;
      return true;
    };
    QelTime trips[2][2] = {};
    for (int medium : {0, 1}) {
      const std::string what = medium == 0 ? "audio" : "video";
      trips[medium][0] = EndToEndExpectFakeAgree(
          [&](EndToEndFakeCounts* from, EndToEndFakeCounts* to) {
            return EndToEndFakeCountsOf(locals[medium], sent[medium], medium, from) && bobCounts(medium, to);
          },
          true, what + " from Alice");
      trips[medium][1] = EndToEndExpectFakeAgree(
          [&](EndToEndFakeCounts* from, EndToEndFakeCounts* to) {
            return bobCounts(medium, from) && EndToEndFakeCountsOf(locals[medium], sent[medium], medium, to);
          },
          false, what + " from Bob");
      EXPECT_LT(std::llabs(trips[medium][0] - trips[medium][1]), 50000000LL)
          << what << ": " << trips[medium][0] << " ns against " << trips[medium][1] << " ns";
    }
    // Both lines run from a relayed address on coturn: behind the NATs to
    // another, on loopback to Bob's own.
    for (QelInt line : {1, 2}) {
      const qel::test::CallMediaPath path = qel::test::CallMediaPathOf(&alice, line);
      if (nat) {
        EXPECT_TRUE(qel::test::NatTurnConferenceIsRelayed(&path.localAddress)) << line << ' ' << path.local;
        EXPECT_TRUE(qel::test::NatTurnConferenceIsRelayed(&path.remoteAddress)) << line << ' ' << path.remote;
      } else {
        EXPECT_TRUE(RelayedOnLoopback(&path.localAddress)) << line << ' ' << path.local;
      }
    }
    std::ofstream(out + "/done").close();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(QelCallHangUp(&alice.call));
    EXPECT_TRUE(alice.recorder->WaitFor("CallEnded " + std::to_string(QEL_CALLENDREASON_Ended)))
        << ::testing::PrintToString(alice.recorder->Lines()) << bob->Log();
    EXPECT_EQ(alice.recorder->LinesStartingWith("CallEnded").size(), 1u);
    std::ofstream(out + "/ended").close();
    qel::test::CallMediaRelease({&microphone, &camera, &second});
    EXPECT_EQ(bob->Wait(std::chrono::seconds(30)), 0) << bob->Log();
    EXPECT_NE(bob->Log().find("BOB DONE"), std::string::npos) << bob->Log();
    ExpectDropped(true);
  }
};

TEST_F(EndToEndTwoProcessFakeCall, FakeAudioAndVideoBothWaysOnLoopbackThroughLossAndReorderingToTheTurnRelay) {
  ASSERT_NO_FATAL_FAILURE(FakeCall(false));
}

TEST_F(EndToEndTwoProcessFakeCall, FakeAudioAndVideoBothWaysThroughLossAndReorderingToTheTurnRelay) {
  ASSERT_NO_FATAL_FAILURE(FakeCall(true));
}

// Bob's process for the fake-codec calls: on loopback, or on host B behind
// his NAT through coturn when given the host; he answers with fake audio
// and video until Alice says "quiet", leaves his counts and the peer
// sources his call saw in the folder until she says "done", and goes once
// she says her call has "ended".
TEST_F(EndToEndCallPeer, DISABLED_BobAnswersWithFakeMedia) {
  const std::string out = Argument("out"), hostPath = Argument("host");
  ASSERT_FALSE(out.empty() || Argument("port").empty());
  UseStartTls(Argument("cert"), "localhost");
  prosodyPort_ = static_cast<unsigned>(std::stoul(Argument("port")));
  const bool nat = !hostPath.empty();
  std::unique_ptr<qel::test::NetworkNamespace> host;
  QelTurnUdpTransport turn{};
  if (nat) {
    host = std::make_unique<qel::test::NetworkNamespace>(hostPath);
    const std::string coturn =
        std::string(qel::test::NatStunServer::kAddress) + ":" + std::to_string(qel::test::NatStunServer::kPort);
    ASSERT_TRUE(qel::test::NatTurnConferenceNetwork::BuildRelay(*host, network_.udp, network_.timers, coturn, &turn));
  }
  // The TURN transport goes once the call that runs through it has.
  struct TurnGone {
    QelTurnUdpTransport* turn;
    ~TurnGone() {
      if (turn != nullptr) QelTurnUdpTransportDestruct(turn);
    }
  };
  const TurnGone gone{nat ? &turn : nullptr};
  const std::string hostB = std::string(qel::test::NatTopology::kHostB) + ":0";
  ASSERT_NO_FATAL_FAILURE(LogIn("bob", &bob_, true, nat ? hostB.c_str() : nullptr));
  CallMediaEnd& bob = *bob_.end;
  std::unique_ptr<qel::test::NatTurnConferenceAddresses> relay;
  if (nat) {
    relay = std::make_unique<qel::test::NatTurnConferenceAddresses>(QelTurnUdpTransportGetBase(&turn), hostB);
    GatherInHostB(&bob, hostPath, relay.get());
  }
  qel::test::CallMediaTakeInvitations(&bob);
  bob.user.callbacks.peerMediaReceived = &EndToEndFakeHears;
  std::printf("BOB READY\n");
  std::fflush(stdout);
  ASSERT_TRUE(qel::test::WaitUntil([&] { return bob.call.ref != nullptr; }, std::chrono::seconds(60)));
  ASSERT_TRUE(bob.WaitGathered());
  QelLocalSource microphone{}, camera{};
  ASSERT_TRUE(bob.Start(&microphone, QEL_SOURCETYPE_InteractiveAudio, "mic"));
  ASSERT_TRUE(bob.Start(&camera, QEL_SOURCETYPE_InteractiveVideo, "cam"));
  ASSERT_TRUE(QelCallAccept(&bob.call));
  ASSERT_TRUE(EndToEndShowPeerSources(&bob));
  long long sent[2] = {0, 0};
  const QelLocalSource* locals[2] = {&microphone, &camera};
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  for (auto next = std::chrono::steady_clock::now();
       std::chrono::steady_clock::now() < limit && !std::filesystem::exists(out + "/done");
       next += std::chrono::milliseconds(20)) {
    if (!std::filesystem::exists(out + "/quiet")) {
      sent[0] += qel::test::ConferenceMediaSendAudio(&microphone) == QEL_CLIENTSENDERSTATUS_OK;
      sent[1] += qel::test::ConferenceMediaSendVideo(&camera) == QEL_CLIENTSENDERSTATUS_OK;
    }
    std::string text;
    EndToEndFakeCounts counts;
    for (int medium : {0, 1}) {
      if (EndToEndFakeCountsOf(locals[medium], sent[medium], medium, &counts))
        text += EndToEndFakeCountsText(counts) + "\n";
    }
    std::string sources;
    for (const std::string& line : bob.recorder->LinesStartingWith("PeerSource")) sources += line + "\n";
    for (const auto& [name, contents] :
         {std::pair{std::string("/counts"), text}, std::pair{std::string("/sources"), sources}}) {
      std::ofstream(out + name + ".new") << contents;
      std::filesystem::rename(out + name + ".new", out + name);
    }
    std::this_thread::sleep_until(next + std::chrono::milliseconds(20));
  }
  const std::string ended = "CallEnded " + std::to_string(QEL_CALLENDREASON_ParticipantEnded);
  EXPECT_TRUE(bob.recorder->WaitFor(ended));
  EXPECT_EQ(bob.recorder->LinesStartingWith("CallEnded"), std::vector<std::string>{ended});
  // Alice's end is reported once the answer to her terminate, sent after
  // Bob's call has finished with its media, reaches her; until then the
  // XMPP thread may still be stopping that media on the TURN transport.
  EXPECT_TRUE(qel::test::WaitUntil([&] { return std::filesystem::exists(out + "/ended"); }, std::chrono::seconds(30)));
  qel::test::CallMediaRelease({&microphone, &camera});
  bob.Release();
  std::printf("BOB DONE\n");
}

}  // namespace

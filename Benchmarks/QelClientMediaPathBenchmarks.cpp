// A media session's whole send and receive paths on loopback with SRTP,
// beside bare libsrtp2 + sendmsg (send) and GStreamer's srtpdec !
// rtpjitterbuffer in an appsrc/appsink pipeline (receive).
//
// Send, ours: a 160x90 fake-codec video frame with ULP FEC goes through
// QelClientMediaSessionEncode, the sender, the session's rate shaper thread,
// the media connection, SRTP and sendmsg to a loopback sink. Threads take
// part, so the figure is the process's CPU time per packet sent (media and
// FEC); the benchmark thread naps while the shaper lets a frame out, then
// reads the capture socket, a few wake-ups a frame that count too. Peer:
// the same clear packets protected with libsrtp2 and sent with sendmsg, one
// thread, which then reads its sink the same way.
//
// Receive, ours: the packets of such frames (captured from a session,
// decrypted, then given fresh sequence numbers and timestamps and protected
// with the receiving session's key outside the timed part) go by sendmsg to
// a second session's RTP port; its network thread takes them through
// recvmsg, SRTP, the RTP session, the media session's reception and the
// receiver to the fake decoder, which delivers whole frames to the session's
// owner. Wall time per packet, four frames in flight at most (the session's
// socket buffer holds no more). Peer: the same protected packets pushed into
// appsrc ! srtpdec ! rtpjitterbuffer ! appsink and pulled out again; it does
// no socket work and no frame assembly, which ours does.
//
// "allocs/pkt" counts every malloc, calloc and realloc of the process (all
// threads) per packet.
#include "MediaSession/Tests/QelSessionPairParts.h"
#include "QelBenchmarkSrtpLoopback.h"
#include "RtpSession/Tests/QelMediaTestNetwork.h"

#include <benchmark/benchmark.h>
#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#if !defined(__SANITIZE_ADDRESS__)
namespace {
std::atomic<long> gMediaPathMallocs{0};
}
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
// Counting every block the process takes is the only way to see the
// allocations of the network and shaper threads and of GStreamer's threads.
void* malloc(size_t size) {
  gMediaPathMallocs.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
  gMediaPathMallocs.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(count, size);
}
void* realloc(void* block, size_t size) {
  gMediaPathMallocs.fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(block, size);
}
}
namespace {
long MediaPathMallocs() { return gMediaPathMallocs.load(std::memory_order_relaxed); }
}  // namespace
#else
namespace {
long MediaPathMallocs() { return 0; }
}  // namespace
#endif

namespace {

using MediaPathBytes = std::vector<QelUint8>;
using qel::test::QelFakeCodecSettings;
using qel::test::TestSession;

constexpr QelUint kMediaPathSsrc = 0x5100;
constexpr QelUint kMediaPathFecSsrc = 0x5101;
constexpr int kMediaPathCapturedFrames = 8;
constexpr int kMediaPathFramesInFlight = 2;
constexpr QelUint kMediaPathBandwidth = 200000000;
// The shaper's shortest timer sleep: a frame has left by then, bar the
// machine's delays.
constexpr std::chrono::milliseconds kMediaPathShaperSleep{5};

std::string MediaPathKeyBytes(const QelMasterKey* key) {
  return std::string(QelStringCStr(&key->key), key->key.length) +
         std::string(QelStringCStr(&key->salt), key->salt.length);
}

std::string MediaPathHex(const std::string& bytes) {
  std::string hex;
  char digits[3];
  for (char c : bytes) {
    std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned>(static_cast<QelUint8>(c)));
    hex += digits;
  }
  return hex;
}

// A session's own line pointed at the given RTP and RTCP ports as the far
// end's: the far end then shares the session's key.
void MediaPathFarEnd(TestSession& session, QelTransport* transport, int rtpPort, int rtcpPort,
                     QelVector_QelMediaDescription* out) {
  if (!QelClientMediaSessionGetMediaDescriptions(session.get(), out)) QelBenchmarkSetUpFailed("descriptions");
  const int ports[2] = {rtpPort, rtcpPort};
  QelMediaComponent* component = out->begin->components.begin;
  for (int i = 0; i < 2; ++i, ++component) {
    const std::string text = "127.0.0.1:" + std::to_string(ports[i]);
    QelTransportAddress address;
    if (QelTransportAddressConstructFromString(&address, transport, text.c_str(), text.size()) == nullptr)
      QelBenchmarkSetUpFailed("address");
    QelVector_QelTransportAddressClear(&component->addresses);
    QelVector_QelTransportAddressPushBack(&component->addresses, &address);
    QelTransportAddressDestruct(&address);
  }
}

int MediaPathOwnRtpPort(TestSession& session) {
  QelVector_QelMediaDescription own;
  QelVector_QelMediaDescriptionConstructDefault(&own, QelAllocatorGetDefault());
  if (!QelClientMediaSessionGetMediaDescriptions(session.get(), &own)) QelBenchmarkSetUpFailed("own description");
  const int port = QelTransportAddressGetSocketAddress(own.begin->components.begin[0].addresses.begin)->port;
  QelVector_QelMediaDescriptionDestruct(&own);
  return port;
}

// A session on one SRTP video line whose far end is the given ports; its key
// comes back in `key`.
void MediaPathConnect(TestSession& session, QelTransport* transport, int rtpPort, int rtcpPort, std::string* key) {
  if (!session.SetLines(transport, {QEL_MEDIATYPE_Video})) QelBenchmarkSetUpFailed("lines");
  if (!session.Gather()) QelBenchmarkSetUpFailed("gather");
  QelVector_QelMediaDescription far;
  QelVector_QelMediaDescriptionConstructDefault(&far, QelAllocatorGetDefault());
  MediaPathFarEnd(session, transport, rtpPort, rtcpPort, &far);
  *key = MediaPathKeyBytes(far.begin->srtp->keys.begin);
  if (!QelClientMediaSessionConnect(session.get(), &far, true)) QelBenchmarkSetUpFailed("connect");
  QelVector_QelMediaDescriptionDestruct(&far);
}

void MediaPathSetSequence(MediaPathBytes& packet, QelUint16 sequence, QelUint timestamp) {
  packet[2] = static_cast<QelUint8>(sequence >> 8);
  packet[3] = static_cast<QelUint8>(sequence);
  for (int i = 0; i < 4; ++i) packet[4 + i] = static_cast<QelUint8>(timestamp >> (24 - 8 * i));
}

QelUint MediaPathTimestamp(const MediaPathBytes& packet) {
  return (QelUint(packet[4]) << 24) | (QelUint(packet[5]) << 16) | (QelUint(packet[6]) << 8) | packet[7];
}

QelUint MediaPathSsrc(const MediaPathBytes& packet) {
  return (QelUint(packet[8]) << 24) | (QelUint(packet[9]) << 16) | (QelUint(packet[10]) << 8) | packet[11];
}

// The network thread, the fake codec, and a sending session whose camera
// (FEC on) goes to a capture socket.
struct MediaPathWorld {
  qel::test::MediaTestNetwork network;
  QelCodecRegistry registry{};
  QelFakeCodecSettings settings{0, 1200, 0, 30};
  QelBenchmarkUdpSocket capture;
  QelBenchmarkUdpSocket captureRtcp;
  std::unique_ptr<TestSession> alice;
  std::string aliceKey;
  QelClientSender* sender = nullptr;
  QelMediaFormat format{};
  QelVideoFrame frame{};
  QelString camera{};
  // Clear media packets (no FEC) of the first captured frames, in order.
  std::vector<MediaPathBytes> frames[kMediaPathCapturedFrames];

  MediaPathWorld() {
    if (!QelClientInitialize() || !QelIceInitialize()) QelBenchmarkSetUpFailed("libraries");
    network.Start("MediaPathBench", false);
    if (network.udp == nullptr) QelBenchmarkSetUpFailed("network");
    QelCodecRegistryConstruct(&registry, QelAllocatorGetDefault());
    qel::test::QelFakeCodecRegister(&registry, "FAKEV", &settings);
    alice = std::make_unique<TestSession>("alice", false, &registry, network.srtpFactory, network.timers,
                                          QelAllocatorGetDefault());
    MediaPathConnect(*alice, network.udp, capture.port, captureRtcp.port, &aliceKey);
    // Loopback carries far more than a camera needs: the shaper must not be
    // what sets the pace.
    QelClientMediaSessionSetMaxSendBandwidth(alice->get(), kMediaPathBandwidth);
    QelClientMediaSessionSetRemoteMaxBandwidth(alice->get(), kMediaPathBandwidth);
    QelClientMediaSessionSetAvailableBandwidth(alice->get(), kMediaPathBandwidth);
    if (!alice->SendSource("cam", QEL_SOURCETYPE_InteractiveVideo, kMediaPathSsrc, kMediaPathFecSsrc))
      QelBenchmarkSetUpFailed("camera");
    const QelUint ssrc = kMediaPathSsrc;
    sender = QelUnordered_QelUint__QelClientSenderPtrFind(&alice->get()->localSsrcs, &ssrc)->element.second;
    QelStringConstructCStr(&camera, "cam", QelAllocatorGetDefault());
    QelMediaFormatConstructCStr(&format, "I420");
    if (QelVideoFrameConstruct(&frame, &format, 160, 90, nullptr, 0, nullptr, QelAllocatorGetDefault()) == nullptr)
      QelBenchmarkSetUpFailed("frame");
    Capture();
  }
  MediaPathWorld(const MediaPathWorld&) = delete;
  MediaPathWorld& operator=(const MediaPathWorld&) = delete;

  QelUint PacketsSent() {
    QelClientSenderStatistics statistics{};
    QelClientSenderGetStatistics(sender, &statistics);
    return statistics.packetsSent;
  }
  // One frame in; false when the session held it back: on a loaded machine
  // the shaper's queue grows long enough that the encoder is paused.
  bool Encode() {
    QelMediaFrameSetTimes(&frame, QelTimeGetCurrentMonotonicTime(), QelTimeGetCurrentWallClockTime());
    const QelClientSenderStatus status = QelClientMediaSessionEncode(alice->get(), &camera, &frame);
    if (status == QEL_CLIENTSENDERSTATUS_OK) return true;
    if (status != QEL_CLIENTSENDERSTATUS_Paused && status != QEL_CLIENTSENDERSTATUS_EncodeFailed)
      QelBenchmarkSetUpFailed("encode");
    return false;
  }
  // One frame in, the shaper's queue let empty between tries.
  void EncodeOne() {
    for (int tries = 0; !Encode(); ++tries) {
      if (tries == 100) QelBenchmarkSetUpFailed("encoder paused");
      WaitQuiet();
    }
  }
  // Until the sender's count reaches `packets`; false after five seconds.
  bool WaitSent(QelUint packets) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (static_cast<int>(PacketsSent() - packets) < 0) {
      if (std::chrono::steady_clock::now() > limit) return false;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
  }

  // Until the sender's count stays put for 50 ms: the shaper let all out.
  void WaitQuiet() {
    QelUint last = PacketsSent();
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      const QelUint now = PacketsSent();
      if (now == last) return;
      last = now;
    }
  }

  // The first frames as they left, decrypted, grouped by timestamp; each
  // frame is read before the next is made, since the socket buffer holds few.
  void Capture() {
    srtp_t srtp = QelBenchmarkMakeSrtp(aliceKey, ssrc_any_inbound);
    capture.Drain();
    int frameIndex = -1;
    QelUint lastTimestamp = 0;
    for (int i = 0; i < kMediaPathCapturedFrames; ++i) {
      const QelUint before = PacketsSent();
      EncodeOne();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (!WaitSent(before + 1)) QelBenchmarkSetUpFailed("capture send");
      WaitQuiet();
      QelUint8 buffer[2048];
      for (;;) {
        const ssize_t got = recv(capture.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got <= 0) break;
        int length = static_cast<int>(got);
        if (srtp_unprotect(srtp, buffer, &length) != srtp_err_status_ok) QelBenchmarkSetUpFailed("capture unprotect");
        MediaPathBytes packet(buffer, buffer + length);
        if (MediaPathSsrc(packet) != kMediaPathSsrc) continue;
        if (frameIndex < 0 || MediaPathTimestamp(packet) != lastTimestamp) ++frameIndex;
        if (frameIndex >= kMediaPathCapturedFrames) break;
        lastTimestamp = MediaPathTimestamp(packet);
        frames[frameIndex].push_back(std::move(packet));
      }
    }
    srtp_dealloc(srtp);
    if (frameIndex + 1 < kMediaPathCapturedFrames) QelBenchmarkSetUpFailed("capture frames");
  }
};

MediaPathWorld& MediaPathGetWorld() {
  static MediaPathWorld* world = new MediaPathWorld();  // kept to the end: its threads may outlive main
  return *world;
}

// Reads what reached the capture socket until `media` packets of the camera
// came (FEC and the rest are read and counted too); false after five quiet
// seconds. The thread first naps `settle`, then a millisecond whenever the
// socket is empty, so that the shaper's bursts land in the socket rather
// than wake the reader once a datagram. The bare side reads its sink with
// the same function once it has sent, without waiting.
bool MediaPathReadSent(QelBenchmarkUdpSocket& sink, int media, long* received, std::chrono::milliseconds settle) {
  std::this_thread::sleep_for(settle);
  QelUint8 buffer[2048];
  int naps = 0;  // in a row
  for (int seen = 0; seen < media;) {
    const ssize_t got = recv(sink.fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got < 0) {
      if (++naps > 5000) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    naps = 0;
    if (got < 12) continue;
    ++*received;
    const QelUint ssrc =
        (QelUint(buffer[8]) << 24) | (QelUint(buffer[9]) << 16) | (QelUint(buffer[10]) << 8) | buffer[11];
    if (ssrc == kMediaPathSsrc) ++seen;
  }
  return true;
}

// Reads until nothing has come for 50 ms: the shaper's queue is empty.
void MediaPathReadUntilQuiet(QelBenchmarkUdpSocket& sink) {
  pollfd ready{sink.fd, POLLIN, 0};
  while (poll(&ready, 1, 50) > 0) sink.Drain();
}

void SendPathFull_QelSession(benchmark::State& state) {
  MediaPathWorld& world = MediaPathGetWorld();
  const int media = static_cast<int>(world.frames[1].size());
  // Each frame then finds the queue empty rather than behind a backlog.
  MediaPathReadUntilQuiet(world.capture);
  long sent = 0;
  const long mallocsBefore = MediaPathMallocs();
  for (auto _ : state) {
    world.EncodeOne();
    // Counted where they arrive: the shaper may hold back or drop what the
    // sender handed it.
    if (!MediaPathReadSent(world.capture, media, &sent, kMediaPathShaperSleep)) QelBenchmarkSetUpFailed("send");
  }
  const double packets = static_cast<double>(sent);
  state.SetItemsProcessed(sent);
  state.counters["ns/pkt"] = benchmark::Counter(packets, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["pkts/frame"] = packets / static_cast<double>(state.iterations());
  state.counters["allocs/pkt"] = static_cast<double>(MediaPathMallocs() - mallocsBefore) / packets;
}

void SendPathFull_LibSrtpSendmsg(benchmark::State& state) {
  MediaPathWorld& world = MediaPathGetWorld();
  static srtp_t srtp = QelBenchmarkMakeSrtp(world.aliceKey, ssrc_any_outbound);
  static QelBenchmarkUdpSocket sink;
  static QelBenchmarkUdpSocket socket;
  socket.ConnectTo(sink.port);
  static QelUint16 sequence = 0;
  std::vector<MediaPathBytes>& packets = world.frames[1];
  MediaPathBytes buffer(2048);
  long sent = 0;
  const long mallocsBefore = MediaPathMallocs();
  for (auto _ : state) {
    for (const MediaPathBytes& packet : packets) {
      QelBenchmarkProtectAndSend(srtp, socket, packet, &sequence, &buffer);
      ++sent;
    }
    long read = 0;
    if (!MediaPathReadSent(sink, static_cast<int>(packets.size()), &read, std::chrono::milliseconds(0)))
      QelBenchmarkSetUpFailed("peer send");
  }
  state.SetItemsProcessed(sent);
  state.counters["ns/pkt"] =
      benchmark::Counter(static_cast<double>(sent), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["pkts/frame"] = static_cast<double>(packets.size());
  state.counters["allocs/pkt"] = static_cast<double>(MediaPathMallocs() - mallocsBefore) / static_cast<double>(sent);
}

// The receiving side's packets: the captured frames again and again with
// running sequence numbers and timestamps, protected with `key`.
struct MediaPathReplay {
  srtp_t srtp;
  QelUint16 sequence = 1;
  QelUint timestamp = 90000;
  int next = 0;
  explicit MediaPathReplay(const std::string& key) : srtp(QelBenchmarkMakeSrtp(key, ssrc_any_outbound)) {}
  ~MediaPathReplay() { srtp_dealloc(srtp); }
  MediaPathReplay(const MediaPathReplay&) = delete;
  MediaPathReplay& operator=(const MediaPathReplay&) = delete;
  // The next frame's protected packets, written over the last frame's so
  // that, once warm, making them allocates nothing.
  void Frame(std::vector<MediaPathBytes>* out) {
    const std::vector<MediaPathBytes>& clear = MediaPathGetWorld().frames[next];
    out->resize(clear.size());
    for (size_t i = 0; i < clear.size(); ++i) {
      MediaPathBytes& packet = (*out)[i];
      packet.assign(clear[i].begin(), clear[i].end());
      packet.resize(clear[i].size() + 64);
      MediaPathSetSequence(packet, sequence++, timestamp);
      int length = static_cast<int>(clear[i].size());
      if (srtp_protect(srtp, packet.data(), &length) != srtp_err_status_ok) QelBenchmarkSetUpFailed("replay protect");
      packet.resize(static_cast<size_t>(length));
    }
    timestamp += 3000;
    next = (next + 1) % kMediaPathCapturedFrames;
  }
};

// A receiving session fed from a socket of ours.
struct MediaPathReceiver {
  QelBenchmarkUdpSocket feeder;
  QelBenchmarkUdpSocket rtcp;
  std::unique_ptr<TestSession> bob;
  std::string key;
  MediaPathReceiver() {
    MediaPathWorld& world = MediaPathGetWorld();
    bob = std::make_unique<TestSession>("bob", false, &world.registry, world.network.srtpFactory, world.network.timers,
                                        QelAllocatorGetDefault());
    MediaPathConnect(*bob, world.network.udp, feeder.port, rtcp.port, &key);
    if (!bob->ReceiveSource("cam", QEL_SOURCETYPE_InteractiveVideo, kMediaPathSsrc, 0))
      QelBenchmarkSetUpFailed("receiver");
    feeder.ConnectTo(MediaPathOwnRtpPort(*bob));
  }
  void Report() {
    const QelUint ssrc = kMediaPathSsrc;
    QelClientReceiver* r =
        QelUnordered_QelUint__QelClientReceiverPtrFind(&bob->get()->remoteSsrcs, &ssrc)->element.second;
    QelClientReceiverStatistics statistics{};
    QelClientReceiverGetStatistics(r, &statistics);
    std::fprintf(stderr, "received %u packets, decoder %u %u %u, delivered %zu\n", statistics.packetsReceived,
                 statistics.decoderCounters[0], statistics.decoderCounters[1], statistics.decoderCounters[2],
                 Delivered());
  }
  size_t Delivered() {
    std::lock_guard<std::mutex> lock(bob->record().mutex);
    return bob->record().frames.size();
  }
};

void ReceivePath_QelSession(benchmark::State& state) {
  static MediaPathReceiver receiver;
  static MediaPathReplay replay(receiver.key);
  qel::test::SessionRecord& record = receiver.bob->record();
  static std::vector<MediaPathBytes> frame;
  long packets = 0;
  long frames = 0;
  const size_t deliveredBefore = receiver.Delivered();
  const long mallocsBefore = MediaPathMallocs();
  for (auto _ : state) {
    state.PauseTiming();
    replay.Frame(&frame);
    state.ResumeTiming();
    // No more than a few frames wait in the session's socket buffer.
    const size_t allowedBehind = deliveredBefore + static_cast<size_t>(frames) - kMediaPathFramesInFlight;
    if (frames >= kMediaPathFramesInFlight &&
        !record.WaitFor([&](qel::test::SessionRecord& r) { return r.frames.size() > allowedBehind; },
                        std::chrono::milliseconds(5000))) {
      receiver.Report();
      QelBenchmarkSetUpFailed("receive stalled");
    }
    for (const MediaPathBytes& packet : frame) receiver.feeder.Send(packet.data(), static_cast<int>(packet.size()));
    packets += static_cast<long>(frame.size());
    ++frames;
  }
  const size_t all = deliveredBefore + static_cast<size_t>(frames);
  if (!record.WaitFor([&](qel::test::SessionRecord& r) { return r.frames.size() >= all; },
                      std::chrono::milliseconds(5000)))
    QelBenchmarkSetUpFailed("frames lost");
  {
    std::lock_guard<std::mutex> lock(record.mutex);
    record.frames.clear();
  }
  state.SetItemsProcessed(packets);
  state.counters["ns/pkt"] =
      benchmark::Counter(static_cast<double>(packets), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["allocs/pkt"] = static_cast<double>(MediaPathMallocs() - mallocsBefore) / static_cast<double>(packets);
}

// srtpdec ! rtpjitterbuffer ! appsink keyed as the receiving session, fed
// by appsrc or, like ours, by udpsrc from a loopback socket.
struct MediaPathGstPipeline {
  GstElement* pipeline = nullptr;
  GstAppSrc* source = nullptr;
  GstAppSink* sink = nullptr;
  std::unique_ptr<QelBenchmarkUdpSocket> feeder;
  MediaPathGstPipeline(const std::string& key, bool udp) {
    gst_init(nullptr, nullptr);
    int port = 0;
    if (udp) {
      port = QelBenchmarkUdpSocket().port;  // free a moment ago; udpsrc takes it
      feeder = std::make_unique<QelBenchmarkUdpSocket>();
      feeder->ConnectTo(port);
    }
    const std::string input = udp ? "udpsrc address=127.0.0.1 buffer-size=4194304 port=" + std::to_string(port)
                                  : std::string("appsrc name=src is-live=true do-timestamp=true format=time");
    const std::string description =
        input +
        " caps=\"application/x-srtp,media=(string)video,clock-rate=(int)90000,encoding-name=(string)FAKEV,ssrc=(uint)" +
        std::to_string(kMediaPathSsrc) + ",srtp-key=(buffer)" + MediaPathHex(key) +
        ",srtp-cipher=(string)aes-128-icm,srtp-auth=(string)hmac-sha1-80,srtcp-cipher=(string)aes-128-icm,"
        "srtcp-auth=(string)hmac-sha1-80,roc=(uint)0\" ! srtpdec ! rtpjitterbuffer latency=200 ! "
        "appsink name=sink sync=false max-buffers=0 emit-signals=false";
    GError* error = nullptr;
    pipeline = gst_parse_launch(description.c_str(), &error);
    if (pipeline == nullptr || error != nullptr) QelBenchmarkSetUpFailed("gstreamer pipeline");
    if (!udp) source = GST_APP_SRC(gst_bin_get_by_name(GST_BIN(pipeline), "src"));
    sink = GST_APP_SINK(gst_bin_get_by_name(GST_BIN(pipeline), "sink"));
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    if (gst_element_get_state(pipeline, nullptr, nullptr, 5 * GST_SECOND) == GST_STATE_CHANGE_FAILURE)
      QelBenchmarkSetUpFailed("gstreamer playing");
  }
  void Push(const MediaPathBytes& packet) {
    if (feeder != nullptr) {
      feeder->Send(packet.data(), static_cast<int>(packet.size()));
      return;
    }
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, packet.size(), nullptr);
    gst_buffer_fill(buffer, 0, packet.data(), packet.size());
    gst_app_src_push_buffer(source, buffer);
  }
  void Pull(const char* what) {
    GstSample* sample = gst_app_sink_try_pull_sample(sink, 5 * GST_SECOND);
    if (sample == nullptr) QelBenchmarkSetUpFailed(what);
    gst_sample_unref(sample);
  }
};

void MediaPathGstReceive(benchmark::State& state, MediaPathGstPipeline& gst, MediaPathReplay& replay) {
  static std::vector<MediaPathBytes> frame;
  long packets = 0;
  long pending = 0;
  const long mallocsBefore = MediaPathMallocs();
  for (auto _ : state) {
    state.PauseTiming();
    replay.Frame(&frame);
    state.ResumeTiming();
    for (const MediaPathBytes& packet : frame) gst.Push(packet);
    packets += static_cast<long>(frame.size());
    pending += static_cast<long>(frame.size());
    // As on our side, a few frames in flight at most.
    for (; pending > kMediaPathFramesInFlight * static_cast<long>(frame.size()); --pending) {
      gst.Pull("gstreamer stalled");
    }
  }
  for (; pending > 0; --pending) gst.Pull("gstreamer lost packets");
  state.SetItemsProcessed(packets);
  state.counters["ns/pkt"] =
      benchmark::Counter(static_cast<double>(packets), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["allocs/pkt"] = static_cast<double>(MediaPathMallocs() - mallocsBefore) / static_cast<double>(packets);
}

void ReceivePath_GstAppsrcSrtpdecJitterbuffer(benchmark::State& state) {
  static MediaPathGstPipeline gst(MediaPathGetWorld().aliceKey, false);
  static MediaPathReplay replay(MediaPathGetWorld().aliceKey);
  MediaPathGstReceive(state, gst, replay);
}

void ReceivePath_GstUdpsrcSrtpdecJitterbuffer(benchmark::State& state) {
  static MediaPathGstPipeline gst(MediaPathGetWorld().aliceKey, true);
  static MediaPathReplay replay(MediaPathGetWorld().aliceKey);
  MediaPathGstReceive(state, gst, replay);
}

BENCHMARK(SendPathFull_QelSession)->MeasureProcessCPUTime();
BENCHMARK(SendPathFull_LibSrtpSendmsg)->MeasureProcessCPUTime();
// The receive side in wall time and in the process's CPU time (all threads).
BENCHMARK(ReceivePath_QelSession)->UseRealTime();
BENCHMARK(ReceivePath_QelSession)->MeasureProcessCPUTime();
BENCHMARK(ReceivePath_GstAppsrcSrtpdecJitterbuffer)->UseRealTime();
BENCHMARK(ReceivePath_GstAppsrcSrtpdecJitterbuffer)->MeasureProcessCPUTime();
BENCHMARK(ReceivePath_GstUdpsrcSrtpdecJitterbuffer)->UseRealTime();
BENCHMARK(ReceivePath_GstUdpsrcSrtpdecJitterbuffer)->MeasureProcessCPUTime();

}  // namespace

// The RTP session's packet paths beside a bare pipeline of the same steps.
//
// Receive: a loopback datagram is sent and read back with recvmsg, then ours
// hands it to the session's receive entry (copy into a buffer, SRTP
// unprotect through our plug-in, RTP parse, RTCP reception statistics, the
// owner's callback); the peer unprotects it with libsrtp2 directly and
// parses it with GStreamer's RTP library. Ours does more: the copy, the
// statistics and the callback. Packets are protected ahead, in batches made
// outside the timed region, each new to the receiver's replay window.
//
// Send: ours is QelRtpSessionSendRtp (header written, SRTP protect, RTCP
// sender statistics, send-delay history, sendmsg through the UDP transport's
// connection); the peer writes the same header, protects with libsrtp2 and
// calls sendmsg. Both send 160-byte PCMU payloads to one loopback sink.
//
// "allocs/pkt" counts the session allocator's blocks per packet (ours only).
#include "Net/QelNetModule.h"
#include "Net/QelSocketTimerLoop.h"
#include "Net/QelTransportCalls.h"
#include "Net/QelUdpTransport.h"
#include "Os/QelMallocAllocator.h"
#include "Os/QelThread.h"
#include "Os/QelTimeInline.h"
#include "QelBenchmarkCountingHeap.h"
#include "QelBenchmarkSrtpLoopback.h"
#include "Rtp/QelRtpModule.h"
#include "Rtp/QelSrtpModule.h"
#include "Rtp/QelSrtpPlugIn.h"
#include "RtpSession/QelRtpSession.h"

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <gst/gst.h>
#include <gst/rtp/gstrtpbuffer.h>
#include <netinet/in.h>
#include <srtp2/srtp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<QelUint8>;

constexpr QelSizeT kPayload = 160;
constexpr QelSizeT kBatch = 4096;
constexpr QelUint kSsrc = 0x0BEEF;
const std::string kKey = "0123456789abcdef0123456789abcd";  // 16 key and 14 salt bytes

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "set-up failed: %s\n", what);
  std::abort();
}

int LoopbackSocket(QelUint16* port) {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  *port = ntohs(address.sin_port);
  return fd;
}

sockaddr_in Loopback(QelUint16 port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

srtp_t MakeSrtp(srtp_ssrc_type_t type) { return QelBenchmarkMakeSrtp(kKey, type); }

// Plain PCMU packets protected by one sender, handed out in order.
class Feeder {
 public:
  Feeder() : srtp_(MakeSrtp(ssrc_any_outbound)) {}
  ~Feeder() { srtp_dealloc(srtp_); }
  const Bytes& Next(benchmark::State& state) {
    if (used_ == batch_.size()) {
      state.PauseTiming();
      Refill();
      state.ResumeTiming();
    }
    return batch_[used_++];
  }

 private:
  void Refill() {
    batch_.assign(kBatch, Bytes());
    for (Bytes& packet : batch_) {
      packet.assign(12 + kPayload + SRTP_MAX_TRAILER_LEN, 0x55);
      const QelUint8 header[12] = {
          0x80, 0, static_cast<QelUint8>(sequence_ >> 8), static_cast<QelUint8>(sequence_), 0, 0, 0, 0,
          0,    0, static_cast<QelUint8>(kSsrc >> 8),     static_cast<QelUint8>(kSsrc)};
      std::memcpy(packet.data(), header, sizeof header);
      ++sequence_;
      int length = static_cast<int>(12 + kPayload);
      if (srtp_protect(srtp_, packet.data(), &length) != srtp_err_status_ok) Fail("feeder protect");
      packet.resize(static_cast<QelSizeT>(length));
    }
    used_ = 0;
  }
  srtp_t srtp_;
  std::vector<Bytes> batch_;
  QelSizeT used_ = 0;
  QelUint16 sequence_ = 1;
};

// The process-wide set-up. Our plug-in replaces libsrtp's cipher and
// authentication types process-wide before any libsrtp session is made, so
// both sides run the same crypto kernels: the figures compare the paths
// around them.
struct World {
  QelBenchmarkCountingHeap heap;  // the session's allocator
  Feeder* oursFeeder = nullptr;
  Feeder* peerFeeder = nullptr;
  srtp_t peerReceiver = nullptr;
  srtp_t peerSender = nullptr;
  QelSocketTimerLoop loop{};
  QelUdpTransport udp{};
  SrtpPlugIn plugIn{};
  QelTimerManager* timers = nullptr;
  QelMediaDescription description{};
  QelRtpSession session{};
  int senderFd = -1, receiverFd = -1, sinkFd = -1;
  QelUint16 receiverPort = 0, sinkPort = 0;
  long received = 0;
  long sendFailures = 0;
  // Send sequences go on across runs: a sender may not protect an index twice.
  QelUint16 oursSequence = 0;
  QelUint16 peerSequence = 0;

  World() {
    if (!QelMediaToolsInitialize() || !QelRtpInitialize()) Fail("RTP module");
    if (!QelTransportInitialize()) Fail("transports");
    if (!SrtpPlugInInitialize()) Fail("SRTP plug-in");
    oursFeeder = new Feeder();
    peerFeeder = new Feeder();
    peerReceiver = MakeSrtp(ssrc_any_inbound);
    peerSender = MakeSrtp(ssrc_any_outbound);
    QelSocketTimerLoopConstruct(&loop, "RtpSessionBench", QelThreadGetNormalPriority(), QelAllocatorGetDefault());
    QelUdpTransportConstructSingle(&udp, QelSocketTimerLoopGetSocketEngine(&loop), QelAllocatorGetDefault());
    SrtpPlugInConstruct(&plugIn, QelAllocatorGetDefault());
    BuildDescription();
    QelUint16 senderPort = 0;
    senderFd = LoopbackSocket(&senderPort);
    receiverFd = LoopbackSocket(&receiverPort);
    sinkFd = LoopbackSocket(&sinkPort);
    QelVector_QelTransportAddress local;
    QelVector_QelTransportAddressConstructDefault(&local, &heap.base);
    PushAddress(&local, "127.0.0.1:0");
    // RTCP bandwidth 0: no reports in the way of the figures.
    if (QelRtpSessionConstructFull(&session, QEL_RTCPPROFILE_Avpf, 1, nullptr, OnRtp, OnSubpacket, OnError, nullptr,
                                   nullptr, QelSocketTimerLoopGetTimerManager(&loop), 100000000, false,
                                   SrtpPlugInGetFactory(&plugIn), 0, &local, nullptr, nullptr, &description,
                                   &description, nullptr, this, &heap.base) == nullptr ||
        !QelRtpSessionStart(&session, nullptr, nullptr, nullptr, nullptr)) {
      Fail("session");
    }
    QelVector_QelTransportAddress remote;
    QelVector_QelTransportAddressConstructDefault(&remote, &heap.base);
    PushAddress(&remote, "127.0.0.1:" + std::to_string(sinkPort));
    if (!QelRtpSessionSetDestinations(&session, &remote, &remote, &description, false, nullptr, nullptr, nullptr))
      Fail("destinations");
    QelVector_QelTransportAddressDestruct(&remote);
    QelVector_QelTransportAddressDestruct(&local);
    gst_init(nullptr, nullptr);
  }

  void PushAddress(QelVector_QelTransportAddress* addresses, const std::string& text) {
    QelTransportAddress address;
    QelTransportAddressConstructFromString(&address, QelUdpTransportGetBase(&udp), text.c_str(), text.size());
    QelVector_QelTransportAddressPushBack(addresses, &address);
    QelTransportAddressDestruct(&address);
  }

  void BuildDescription() {
    QelMediaDescriptionConstruct(&description, 0, QEL_MEDIATYPE_Audio, QEL_MEDIAPROFILE_Avpf, &heap.base);
    QelMediaCodec pcmu;
    QelMediaCodecCreate(&pcmu, QEL_MEDIATYPE_Audio, "PCMU", &heap.base);
    pcmu.object->clockRate = 8000;
    QelMediaDescriptionAddCodec(&description, &pcmu);
    QelMediaCodecDestruct(&pcmu);
    for (QelMediaComponentKind kind : {QEL_MEDIACOMPONENTKIND_Rtp, QEL_MEDIACOMPONENTKIND_Rtcp}) {
      QelMediaComponent component;
      QelMediaComponentConstruct(&component, kind, nullptr, &heap.base);
      QelMediaComponentSetEncryption(&component, "AES", "CM", 128);
      QelMediaComponentSetAuthentication(&component, "SHA-1", "HMAC", 160, 80);
      QelVector_QelMediaComponentPushBack(&description.components, &component);
      QelMediaComponentDestruct(&component);
    }
    QelMediaSrtp srtp;
    QelMediaSrtpConstruct(&srtp, &heap.base);
    QelMasterKey key;
    QelMasterKeyConstruct(&key, reinterpret_cast<const QelUint8*>(kKey.data() + 16), 14,
                          reinterpret_cast<const QelUint8*>(kKey.data()), 16, &heap.base);
    QelVector_QelMasterKeyPushBack(&srtp.keys, &key);
    QelMasterKeyDestruct(&key);
    QelMediaDescriptionSetSrtp(&description, &srtp);
    QelMediaSrtpDestruct(&srtp);
  }

  // One loopback round: the packet out of the sender socket and back in.
  QelSizeT Loop(const Bytes& packet, QelUint8* into, QelSizeT room) {
    const sockaddr_in target = Loopback(receiverPort);
    sendto(senderFd, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&target), sizeof target);
    iovec piece{into, room};
    msghdr message{};
    message.msg_iov = &piece;
    message.msg_iovlen = 1;
    const ssize_t length = recvmsg(receiverFd, &message, 0);
    return length < 0 ? 0 : static_cast<QelSizeT>(length);
  }

  static void OnRtp(QelRtpSession* session, const QelRtpPacket*, const QelDataBuffer* payload, QelBool,
                    const QelTransportAddress*, const QelSocketPacketInfo*) {
    World* world = static_cast<World*>(session->owner);
    world->received += payload->length == kPayload;
  }
  static void OnSubpacket(QelRtpSession*, const QelRtcpSubpacket*) {}
  static void OnError(QelRtpSession* session, QelInt, QelBool, QelInt) {
    ++static_cast<World*>(session->owner)->sendFailures;
  }
};

World& TheWorld() {
  static World* world = new World();  // lives for the process: its threads outlast main's return otherwise
  return *world;
}

void ReceivePath_Qel(benchmark::State& state) {
  World& w = TheWorld();
  QelUint8 room[2048];
  QelRtpSessionSockets* s = &w.session.sockets;
  const long blocksBefore = w.heap.blocks;
  const long receivedBefore = w.received;
  for (auto _ : state) {
    const Bytes& packet = w.oursFeeder->Next(state);
    const QelSizeT length = w.Loop(packet, room, sizeof room);
    QelRtpSessionProcessPacket(&s->receiver, s->rtpSocket, room, length, s->transport, nullptr, nullptr);
  }
  if (w.received - receivedBefore != static_cast<long>(state.iterations())) state.SkipWithError("packets lost");
  state.SetItemsProcessed(state.iterations());
  state.counters["allocs/pkt"] = static_cast<double>(w.heap.blocks - blocksBefore) / state.iterations();
}

void ReceivePath_LibSrtpGstRtp(benchmark::State& state) {
  World& w = TheWorld();
  QelUint8 room[2048];
  GstBuffer* buffer =
      gst_buffer_new_wrapped_full(static_cast<GstMemoryFlags>(0), room, sizeof room, 0, sizeof room, nullptr, nullptr);
  benchmark::IterationCount payloads = 0;
  for (auto _ : state) {
    const Bytes& packet = w.peerFeeder->Next(state);
    int length = static_cast<int>(w.Loop(packet, room, sizeof room));
    if (srtp_unprotect(w.peerReceiver, room, &length) != srtp_err_status_ok) {
      state.SkipWithError("unprotect failed");
      break;
    }
    gst_buffer_set_size(buffer, length);
    GstRTPBuffer rtp = GST_RTP_BUFFER_INIT;
    if (gst_rtp_buffer_map(buffer, GST_MAP_READ, &rtp)) {
      payloads += gst_rtp_buffer_get_payload_len(&rtp) == kPayload;
      benchmark::DoNotOptimize(gst_rtp_buffer_get_seq(&rtp) + gst_rtp_buffer_get_ssrc(&rtp));
      gst_rtp_buffer_unmap(&rtp);
    }
  }
  gst_buffer_unref(buffer);
  if (payloads != state.iterations()) state.SkipWithError("packets lost");
  state.SetItemsProcessed(state.iterations());
}

void SendPath_Qel(benchmark::State& state) {
  World& w = TheWorld();
  QelRtpPacket packet;
  QelRtpPacketConstruct(&packet, &w.heap.base);
  packet.ssrc = kSsrc + 1;
  const Bytes payload(kPayload, 0x55);
  const long blocksBefore = w.heap.blocks;
  const long failuresBefore = w.sendFailures;
  for (auto _ : state) {
    packet.sequenceNumber = w.oursSequence++;
    packet.timestamp += 160;
    packet.time = QEL_TIME_INFINITE;
    QelRtpSessionSendRtp(&w.session, &packet, payload.data(), payload.size(), QEL_TIME_INFINITE);
  }
  state.counters["failed"] = static_cast<double>(w.sendFailures - failuresBefore);
  state.SetItemsProcessed(state.iterations());
  state.counters["allocs/pkt"] = static_cast<double>(w.heap.blocks - blocksBefore) / state.iterations();
  QelRtpPacketDestruct(&packet);
}

void SendPath_LibSrtpSendmsg(benchmark::State& state) {
  World& w = TheWorld();
  const Bytes payload(kPayload, 0x55);
  QelUint8 work[12 + kPayload + SRTP_MAX_TRAILER_LEN];
  const sockaddr_in sink = Loopback(w.sinkPort);
  QelUint timestamp = 0;
  for (auto _ : state) {
    const QelUint16 sequence = w.peerSequence++;
    const QelUint8 header[12] = {0x80,
                                 0,
                                 static_cast<QelUint8>(sequence >> 8),
                                 static_cast<QelUint8>(sequence),
                                 static_cast<QelUint8>(timestamp >> 24),
                                 static_cast<QelUint8>(timestamp >> 16),
                                 static_cast<QelUint8>(timestamp >> 8),
                                 static_cast<QelUint8>(timestamp),
                                 0,
                                 0,
                                 static_cast<QelUint8>((kSsrc + 2) >> 8),
                                 static_cast<QelUint8>(kSsrc + 2)};
    timestamp += 160;
    std::memcpy(work, header, sizeof header);
    std::memcpy(work + 12, payload.data(), kPayload);
    int length = static_cast<int>(12 + kPayload);
    if (srtp_protect(w.peerSender, work, &length) != srtp_err_status_ok) {
      state.SkipWithError("protect failed");
      break;
    }
    iovec piece{work, static_cast<QelSizeT>(length)};
    msghdr message{};
    message.msg_name = const_cast<sockaddr_in*>(&sink);
    message.msg_namelen = sizeof sink;
    message.msg_iov = &piece;
    message.msg_iovlen = 1;
    if (sendmsg(w.senderFd, &message, MSG_NOSIGNAL) < 0) {
      state.SkipWithError("sendmsg failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(ReceivePath_Qel);
BENCHMARK(ReceivePath_LibSrtpGstRtp);
BENCHMARK(SendPath_Qel);
BENCHMARK(SendPath_LibSrtpSendmsg);

}  // namespace

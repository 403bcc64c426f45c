// The client sender's share of the send path beside a bare libsrtp2 protect
// and sendmsg of the same packets.
//
// Ours: a fake-codec video frame goes through QelClientSenderEncode (the fake
// encoder's output, packetisation, ULP FEC, the retransmission cache); the
// session's sendRtp then writes each packet's header, protects it with
// libsrtp2 and sends it with sendmsg to a loopback sink. The peer protects
// and sends the packets ours produced, header rewritten with a new sequence.
// Not in ours yet: the session's shaper thread and the media connection (it
// needs connected ICE); FEC packets are made and counted but not sent.
//
// "allocs/pkt" counts the sender allocator's blocks per media packet.
#include "MediaSession/QelClientModule.h"
#include "MediaSession/QelClientSender.h"
#include "Os/QelMallocAllocator.h"
#include "QelBenchmarkCountingHeap.h"
#include "QelBenchmarkSrtpLoopback.h"
#include "Support/QelFakeCodec.h"
#include "Video/QelVideoFrame.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using SendPathBytes = std::vector<QelUint8>;

constexpr QelUint kSendPathPrimary = 0x1000;
constexpr QelUint kSendPathSecondary = 0x2000;
constexpr QelUint kSendPathPayloadType = 96;
constexpr QelUint kSendPathFecPayloadType = 98;
const std::string kSendPathKey = "0123456789abcdef0123456789abcd";  // 16 key and 14 salt bytes

// A connected UDP socket to a loopback sink that drops what it gets.
struct SendPathSocket {
  QelBenchmarkUdpSocket sink;
  QelBenchmarkUdpSocket source;
  long sent = 0;
  SendPathSocket() { source.ConnectTo(sink.port); }
  // The sink is drained now and then so that the socket buffer never fills.
  void Send(const QelUint8* data, int length) {
    source.Send(data, length);
    if (++sent % 256 == 0) sink.Drain();
  }
};

void SendPathWriteHeader(QelUint8* out, bool marker, QelUint payloadType, QelUint16 sequence, QelUint timestamp,
                         QelUint ssrc) {
  out[0] = 0x80;
  out[1] = static_cast<QelUint8>((marker ? 0x80 : 0) | payloadType);
  out[2] = static_cast<QelUint8>(sequence >> 8);
  out[3] = static_cast<QelUint8>(sequence);
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<QelUint8>(timestamp >> (24 - 8 * i));
  for (int i = 0; i < 4; ++i) out[8 + i] = static_cast<QelUint8>(ssrc >> (24 - 8 * i));
}

// The media session as the sender sees it: packets protected and sent, the
// FEC codec bound, no RTX, no extensions.
struct SendPathSession {
  srtp_t srtp = QelBenchmarkMakeSrtp(kSendPathKey, ssrc_any_outbound);
  SendPathSocket socket;
  QelMediaCodec fec{};
  std::vector<SendPathBytes>* record = nullptr;  // the clear packets, when asked
  long media = 0;
  long fecPackets = 0;
  SendPathBytes buffer = SendPathBytes(2048);

  ~SendPathSession() { srtp_dealloc(srtp); }
  static SendPathSession* From(void* session) { return static_cast<SendPathSession*>(session); }
  static QelUint SendRtp(void* session, QelClientSender*, const QelClientSenderPacket* packet) {
    SendPathSession* self = From(session);
    const QelRtpPacket* header = packet->header;
    QelUint8* out = self->buffer.data();
    SendPathWriteHeader(out, header->marker != 0, header->payloadType, header->sequenceNumber, header->timestamp,
                        header->ssrc);
    std::memcpy(out + 12, packet->payload->data, packet->payload->length);
    int length = static_cast<int>(12 + packet->payload->length);
    if (self->record != nullptr) self->record->emplace_back(out, out + length);
    if (srtp_protect(self->srtp, out, &length) != srtp_err_status_ok) QelBenchmarkSetUpFailed("protect");
    self->socket.Send(out, length);
    ++self->media;
    if (packet->fecPackets != nullptr) {
      const QelList_QelSharedPtr_QelUlpFecPacket* list = packet->fecPackets;
      for (const auto* node = QelList_QelSharedPtr_QelUlpFecPacketBeginConst(list);
           node != QelList_QelSharedPtr_QelUlpFecPacketEndConst(list);
           node = QelList_QelSharedPtr_QelUlpFecPacketNext(node))
        ++self->fecPackets;
    }
    return static_cast<QelUint>(length);
  }
  static QelBool GetFecCodec(void* session, const QelMediaConnection*, QelMediaCodec* codec) {
    QelMediaCodecConstructCopy(codec, &From(session)->fec);
    return true;
  }
  static QelUint GetPayloadType(void* session, const QelMediaConnection*, const QelMediaCodec* codec) {
    return codec->object == From(session)->fec.object ? kSendPathFecPayloadType : kSendPathPayloadType;
  }
  static QelBool GetRtxCodec(void*, const QelMediaConnection*, QelUint, QelMediaCodec*) { return false; }
  static QelBool AddDummyExtensionHeaders(void*, const QelMediaConnection*, QelRtpPacket*, const QelDataBuffer*) {
    return true;
  }
  static QelUint GetEnergyExtensionId(void*, const QelMediaConnection*) { return 0; }
  static QelUint GetActiveNominalBitRate(void*, const QelClientSender*) { return 0; }
  static void SenderDestroyed(void*, void*) {}
};

const QelClientSenderSessionFunctions kSendPathFunctions = {
    SendPathSession::SendRtp,
    SendPathSession::GetFecCodec,
    SendPathSession::GetPayloadType,
    SendPathSession::GetRtxCodec,
    SendPathSession::AddDummyExtensionHeaders,
    SendPathSession::GetEnergyExtensionId,
    SendPathSession::GetActiveNominalBitRate,
    SendPathSession::SenderDestroyed,
    nullptr,
    nullptr,
};

// One interactive video sender with the fake encoder, FEC on, and the frame
// it encodes again and again (160x90 I420: 21600 bytes, 19 packets of 1200).
// First of the world: libsrtp and the client library before any member uses them.
struct SendPathLibraries {
  SendPathLibraries() {
    if (!QelClientInitialize()) QelBenchmarkSetUpFailed("client library");
    if (srtp_init() != srtp_err_status_ok) QelBenchmarkSetUpFailed("libsrtp");
  }
  ~SendPathLibraries() { QelClientUninitialize(); }
  SendPathLibraries(const SendPathLibraries&) = delete;
  SendPathLibraries& operator=(const SendPathLibraries&) = delete;
};

struct SendPathWorld {
  SendPathLibraries libraries;
  QelBenchmarkCountingHeap heap;
  qel::test::QelFakeCodecSettings settings{0, 1200, 0, 30};
  SendPathSession session;
  QelCodecRegistry registry{};
  QelClientMediaSessionListeners listeners{};
  QelUsageGuard guard{};
  QelAba aba{};
  QelEnergyRanker ranker{};
  QelMediaConnection connection{};
  QelSourceDescription source{};
  QelClientSender* sender = nullptr;
  QelVideoFrame frame{};

  SendPathWorld() {
    QelAllocator* heapBase = &heap.base;
    QelCodecRegistryConstruct(&registry, heapBase);
    QelFakeCodecRegister(&registry, "FAKEV", &settings);
    QelClientMediaSessionListenersConstruct(&listeners, heapBase);
    QelUsageGuardConstruct(&guard, QEL_USAGEGUARD_REMOVE_UNUSED, heapBase);
    QelAbaConstruct(&aba, nullptr, "bench", nullptr, heapBase);
    QelEnergyRankerConstruct(&ranker, heapBase);
    QelMediaConnectionConstructDefault(&connection);
    QelString id;
    QelStringConstructCStr(&id, "camera", heapBase);
    QelSourceDescriptionConstruct(&source, QEL_SOURCETYPE_InteractiveVideo, &id, heapBase);
    QelStringDestruct(&id);
    QelSourceDescriptionSetPrimarySsrc(&source, kSendPathPrimary);
    QelSourceDescriptionSetSecondarySsrc(&source, kSendPathSecondary);
    QelMediaCodecCreateUlpfec(&session.fec, QEL_MEDIATYPE_Video, 90000, heapBase);
    const QelClientSenderSession host{
        &kSendPathFunctions, &session, &registry, &listeners, &guard, &aba, &ranker, nullptr};
    sender = QelClientSenderCreate(&source, &host, &connection, nullptr, heapBase);
    if (sender == nullptr) QelBenchmarkSetUpFailed("sender");
    QelClientSenderSetEnabled(sender, true);
    QelClientSenderSetFecEnabled(sender, true);
    QelMediaCodec codec;
    QelMediaCodecCreate(&codec, QEL_MEDIATYPE_Video, "FAKEV", heapBase);
    codec.object->clockRate = 90000;
    if (!QelClientSenderSelectCodec(sender, &codec, kSendPathPayloadType)) QelBenchmarkSetUpFailed("codec");
    QelMediaCodecDestruct(&codec);
    QelMediaFormat format;
    QelMediaFormatConstructCStr(&format, "I420");
    if (QelVideoFrameConstruct(&frame, &format, 160, 90, nullptr, 0, nullptr, heapBase) == nullptr)
      QelBenchmarkSetUpFailed("frame");
  }
  ~SendPathWorld() {
    QelVideoFrameDestruct(&frame);
    QelClientSenderRelease(sender);
    QelMediaCodecDestruct(&session.fec);
    QelSourceDescriptionDestruct(&source);
    QelEnergyRankerDestruct(&ranker);
    QelAbaDestruct(&aba);
    QelUsageGuardDestruct(&guard);
    QelClientMediaSessionListenersDestruct(&listeners);
    QelCodecRegistryDestruct(&registry);
  }
  SendPathWorld(const SendPathWorld&) = delete;
  SendPathWorld& operator=(const SendPathWorld&) = delete;

  void Encode() {
    if (QelClientSenderEncode(sender, &frame) != QEL_CLIENTSENDERSTATUS_OK) QelBenchmarkSetUpFailed("encode");
  }
};

SendPathWorld& SendPathGetWorld() {
  static SendPathWorld* world = new SendPathWorld();  // kept to the end: the sender's threads may outlive main
  return *world;
}

void SendPath_QelSender(benchmark::State& state) {
  SendPathWorld& world = SendPathGetWorld();
  const long mediaBefore = world.session.media;
  const long fecBefore = world.session.fecPackets;
  const long blocksBefore = world.heap.blocks;
  for (auto _ : state) world.Encode();
  const double media = static_cast<double>(world.session.media - mediaBefore);
  state.SetItemsProcessed(static_cast<long>(media));
  state.counters["ns/pkt"] = benchmark::Counter(media, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["pkts/frame"] = media / static_cast<double>(state.iterations());
  state.counters["fec/frame"] =
      static_cast<double>(world.session.fecPackets - fecBefore) / static_cast<double>(state.iterations());
  state.counters["allocs/pkt"] = static_cast<double>(world.heap.blocks - blocksBefore) / media;
}

// The same packets, each frame's worth protected and sent bare.
void SendPath_LibSrtpSendmsg(benchmark::State& state) {
  std::vector<SendPathBytes> packets;
  {
    SendPathWorld& world = SendPathGetWorld();
    world.session.record = &packets;
    world.Encode();
    world.session.record = nullptr;
  }
  static srtp_t srtp = QelBenchmarkMakeSrtp(kSendPathKey, ssrc_any_outbound);
  static SendPathSocket socket;
  static QelUint16 sequence = 0;
  SendPathBytes buffer(2048);
  long sent = 0;
  for (auto _ : state) {
    for (const SendPathBytes& packet : packets) {
      QelBenchmarkProtectAndSend(srtp, socket, packet, &sequence, &buffer);
      ++sent;
    }
  }
  state.SetItemsProcessed(sent);
  state.counters["ns/pkt"] =
      benchmark::Counter(static_cast<double>(sent), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["pkts/frame"] = static_cast<double>(packets.size());
}

BENCHMARK(SendPath_QelSender);
BENCHMARK(SendPath_LibSrtpSendmsg);

}  // namespace

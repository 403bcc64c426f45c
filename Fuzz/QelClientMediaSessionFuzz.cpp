// The media session's two network entries, fed from one long-lived session
// (its state carries over from input to input): records of RTP packets,
// with fuzzed headers, extensions and SSRCs, for registered receivers with
// the fake codec's decoders, and RTCP compounds (NACK, FIR, bandwidth
// feedback, show and hide among them) aimed at its registered senders,
// whose caches hold packets to retransmit.
//
// A record: one byte (its low bit: 0 RTP, 1 RTCP), two length bytes (low
// first), then that many bytes (fewer at the input's end).
#include "MediaSession/QelClientMediaSession.h"
#include "Net/QelSocketTimerLoop.h"
#include "Net/QelUdpTransport.h"
#include "Os/QelMallocAllocator.h"
#include "Os/QelThread.h"
#include "Os/QelTimeInline.h"
#include "Rtp/QelRtcpPacket.h"
#include "Support/QelFakeCodec.h"
#include "Support/QelFakeCodecLine.h"
#include "Video/QelVideoFrame.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr QelUint kSessionFuzzSsrcs[] = {1, 2, 3};  // remote primaries; secondaries at + 0x100
constexpr QelUint kSessionFuzzSenderSsrc = 0x10;

void SessionFuzzCheck(bool condition) {
  if (!condition) std::abort();
}

QelSourceDescription* SessionFuzzSource(QelSourceDescription* source, const char* id, QelSourceType type,
                                        QelUint primary, QelUint secondary) {
  QelString text;
  QelStringConstructCStr(&text, id, QelAllocatorGetDefault());
  QelSourceDescriptionConstruct(source, type, &text, QelAllocatorGetDefault());
  QelStringDestruct(&text);
  QelSourceDescriptionSetPrimarySsrc(source, primary);
  QelSourceDescriptionSetSecondarySsrc(source, secondary);
  return source;
}

// One video line of plain RTP, connected to itself, with a sender that has
// sent and three receivers; kept for the process.
struct SessionFuzzWorld {
  SessionFuzzWorld() {
    SessionFuzzCheck(QelClientInitialize());
    SessionFuzzCheck(QelSocketTimerLoopConstruct(&loop, "SessionFuzz", QelThreadGetNormalPriority(),
                                                 QelAllocatorGetDefault()) != nullptr);
    SessionFuzzCheck(QelUdpTransportConstructSingle(&udp, QelSocketTimerLoopGetSocketEngine(&loop),
                                                    QelAllocatorGetDefault()) != nullptr);
    QelCodecRegistryConstruct(&registry, QelAllocatorGetDefault());
    QelFakeCodecRegister(&registry, "FAKEV", &settings);
    SessionFuzzCheck(QelClientMediaSessionConstruct(&session, "fuzz", "fuzz", false, nullptr, &registry, nullptr,
                                                    QelSocketTimerLoopGetTimerManager(&loop), false, nullptr, nullptr,
                                                    QelAllocatorGetDefault(), nullptr) != nullptr);
    QelVector_QelMediaDescription lines;
    QelVector_QelMediaDescriptionConstructDefault(&lines, QelAllocatorGetDefault());
    QelMediaDescription line;
    SessionFuzzCheck(
        QelFakeCodecBuildLine(&line, QelUdpTransportGetBase(&udp), QEL_MEDIATYPE_Video, QelAllocatorGetDefault()));
    QelVector_QelMediaDescriptionPushBack(&lines, &line);
    QelMediaDescriptionDestruct(&line);
    SessionFuzzCheck(QelClientMediaSessionSetMediaDescriptions(&session, &lines));
    SessionFuzzCheck(QelClientMediaSessionGatherAddresses(&session));
    QelVector_QelMediaDescriptionClear(&lines);
    SessionFuzzCheck(QelClientMediaSessionGetMediaDescriptions(&session, &lines));
    SessionFuzzCheck(QelClientMediaSessionConnect(&session, &lines, true));
    const QelPayloadFormat* format = lines.begin->payloadFormats.begin;
    QelMediaCodec codec;
    QelMediaCodecConstructCopy(&codec, &format->codec);
    const QelUint payloadType = static_cast<QelUint>(format->payloadType);
    QelVector_QelMediaDescriptionDestruct(&lines);

    QelSourceDescription source;
    SessionFuzzSource(&source, "cam", QEL_SOURCETYPE_InteractiveVideo, kSessionFuzzSenderSsrc,
                      kSessionFuzzSenderSsrc + 1);
    QelClientMediaSessionRegisterResult result;
    QelClientSender* sender = QelClientMediaSessionRegisterLocalSource(&session, &source, nullptr, &result);
    SessionFuzzCheck(sender != nullptr);
    QelClientSenderSetFecEnabled(sender, true);
    QelClientSenderRelease(sender);
    SessionFuzzCheck(QelClientMediaSessionSelectCodec(&session, &source.id, &codec, payloadType));
    QelClientMediaSessionEnableEncoder(&session, &source.id, nullptr);
    QelMediaFormat i420;
    QelMediaFormatConstructCStr(&i420, "I420");
    for (int i = 0; i < 8; ++i) {
      QelVideoFrame frame;
      QelVideoFrameConstruct(&frame, &i420, 32, 16, nullptr, 0, nullptr, QelAllocatorGetDefault());
      QelClientMediaSessionEncode(&session, &source.id, &frame);
      QelVideoFrameDestruct(&frame);
    }
    QelMediaFormatDestruct(&i420);
    QelSourceDescriptionDestruct(&source);
    QelMediaCodecDestruct(&codec);
    char id[] = "remote0";
    for (QelUint ssrc : kSessionFuzzSsrcs) {
      id[6] = static_cast<char>('0' + ssrc);
      SessionFuzzSource(&source, id, QEL_SOURCETYPE_InteractiveVideo, ssrc, ssrc + 0x100);
      QelClientReceiver* receiver = QelClientMediaSessionRegisterRemoteSource(&session, &source, nullptr);
      SessionFuzzCheck(receiver != nullptr);
      QelClientReceiverRelease(receiver);
      QelSourceDescriptionDestruct(&source);
    }
    connection = session.connections.begin->connection.impl;
  }

  QelSocketTimerLoop loop{};
  QelUdpTransport udp{};
  QelCodecRegistry registry{};
  qel::test::QelFakeCodecSettings settings{10, 300, 32, 30};
  QelClientMediaSession session{};
  QelMediaConnectionImpl* connection = nullptr;
};

SessionFuzzWorld& SessionFuzzGet() {
  static SessionFuzzWorld* world = new SessionFuzzWorld();
  return *world;
}

void SessionFuzzRtp(SessionFuzzWorld& world, const std::uint8_t* data, std::size_t size) {
  QelDataBuffer buffer;
  QelDataBufferConstruct(&buffer, size, QelAllocatorGetDefault());
  if (size != 0) std::memcpy(buffer.data, data, size);
  buffer.length = static_cast<QelUint>(size);
  QelRtpPacket header;
  QelRtpPacketConstruct(&header, QelAllocatorGetDefault());
  QelDataBuffer payload;
  QelDataBufferConstruct(&payload, 0, QelAllocatorGetDefault());
  if (QelRtpPacketParse(&header, &buffer, QelTimeGetCurrentMonotonicTime(), &payload)) {
    QelClientMediaSessionOnRtpReceived(world.connection, &header, &payload, header.time);
  }
  QelDataBufferDestruct(&payload);
  QelRtpPacketDestruct(&header);
  QelDataBufferDestruct(&buffer);
}

void SessionFuzzRtcp(SessionFuzzWorld& world, const std::uint8_t* data, std::size_t size) {
  QelString input;
  QelStringConstructCStrLen(&input, reinterpret_cast<const char*>(data), size, QelAllocatorGetDefault());
  QelRtcpPacket compound;
  QelRtcpPacketConstruct(&compound, QelAllocatorGetDefault());
  if (QelRtcpPacketAssignFromNetworkPacket(&compound, &input)) {
    for (const QelRtcpSubpacket* subpacket = compound.subpackets.begin; subpacket != compound.subpackets.end;
         ++subpacket) {
      QelClientMediaSessionOnRtcpReceived(world.connection, subpacket);
    }
  }
  QelRtcpPacketDestruct(&compound);
  QelStringDestruct(&input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  SessionFuzzWorld& world = SessionFuzzGet();
  for (std::size_t at = 0; at + 3 <= size;) {
    const bool rtcp = (data[at] & 1) != 0;
    const std::size_t length = std::min<std::size_t>(data[at + 1] | data[at + 2] << 8, size - at - 3);
    at += 3;
    if (rtcp) {
      SessionFuzzRtcp(world, data + at, length);
    } else {
      SessionFuzzRtp(world, data + at, length);
    }
    at += length;
  }
  return 0;
}

// A sender and a receiver joined in one process: packets go straight from
// the one's send path to the other, some are lost on the way, and the
// receiver's NACKs come back to the sender as the RTCP session would carry
// them. Every frame that goes in comes out.
#include "MediaSession/Tests/QelSessionTestParts.h"
#include "Support/QelFakeCodec.h"
#include "Support/QelTestAllocators.h"
#include "Video/QelVideoFrame.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

using qel::test::CountingAllocator;
using qel::test::QelFakeCodecFrame;
using qel::test::QelFakeCodecSettings;

constexpr QelUint kLoopPrimary = 0x5000;
constexpr QelUint kLoopSecondary = 0x6000;
constexpr QelUint kLoopVideoType = 96;
constexpr QelUint kLoopRtxType = 97;

struct LoopSession {
  QelMediaCodec video{};
  QelMediaCodec rtx{};
  QelClientReceiver* receiver = nullptr;
  QelMediaConnection* connection = nullptr;
  CountingAllocator* allocator = nullptr;
  std::set<std::size_t> lose;  // first transmissions lost, counted from 0
  std::size_t firstTransmissions = 0;
  std::vector<QelUint16> nacks;
  std::set<QelUint> pending;
  std::vector<QelUint> delivered;

  static LoopSession* From(void* session) { return static_cast<LoopSession*>(session); }

  // Sender side.
  static QelUint SendRtp(void* session, QelClientSender*, const QelClientSenderPacket* packet) {
    LoopSession* self = From(session);
    // A packet lost on the way has still left this end.
    if (!packet->isRetransmission && self->lose.count(self->firstTransmissions++) != 0) return packet->payload->length;
    const std::vector<std::uint8_t> bytes(packet->payload->data, packet->payload->data + packet->payload->length);
    qel::test::QelFakeCodecRtpPacket received(bytes, packet->header->ssrc, packet->header->payloadType,
                                              packet->header->sequenceNumber, *self->allocator);
    QelClientReceiverReceivePacket(self->receiver, self->connection, &received.header, &received.payload);
    return packet->payload->length;
  }
  static QelBool NoCodec(void*, const QelMediaConnection*, QelMediaCodec*) { return false; }
  static QelUint SenderPayloadType(void* session, const QelMediaConnection*, const QelMediaCodec* codec) {
    return codec->object == From(session)->rtx.object ? kLoopRtxType : kLoopVideoType;
  }
  static QelBool SenderRtx(void* session, const QelMediaConnection*, QelUint, QelMediaCodec* codec) {
    QelMediaCodecConstructCopy(codec, &From(session)->rtx);
    return true;
  }
  static QelBool NoExtensions(void*, const QelMediaConnection*, QelRtpPacket*, const QelDataBuffer*) { return true; }
  static QelUint NoId(void*, const QelMediaConnection*) { return 0; }
  static QelUint NoOthers(void*, const QelClientSender*) { return 0; }
  static void Gone(void*, void*) {}

  // Receiver side.
  static QelBool ReceiverCodec(void* session, const QelMediaConnection*, QelUint payloadType, QelMediaCodec* codec) {
    if (payloadType != kLoopVideoType) return false;
    QelMediaCodecConstructCopy(codec, &From(session)->video);
    return true;
  }
  static QelUint ReceiverRtx(void*, const QelMediaConnection*, QelUint) { return kLoopRtxType; }
  static QelUint NoFec(void*, const QelMediaConnection*) { return QEL_CLIENTRECEIVER_NO_PAYLOAD_TYPE; }
  static QelUint Feedback(void* session, const QelMediaConnection*, const QelSourceDescription*,
                          QelClientReceiverFeedback operation, QelUint, QelUint value, QelUint) {
    LoopSession* self = From(session);
    switch (operation) {
      case QEL_CLIENTRECEIVERFEEDBACK_SendNack:
        self->nacks.push_back(static_cast<QelUint16>(value));
        self->pending.insert(value);
        return 1;
      case QEL_CLIENTRECEIVERFEEDBACK_ClearNack: self->pending.erase(value); return 1;
      case QEL_CLIENTRECEIVERFEEDBACK_IsNackPending: return self->pending.count(value);
      case QEL_CLIENTRECEIVERFEEDBACK_IsFirPending: return 0;
      default: return 1;
    }
  }
  static QelBool Delivered(void* session, const QelSourceDescription*, QelUint, void*, QelUint,
                           const QelSharedPtr_QelMediaFrame* frame) {
    QelFakeCodecFrame read{};
    EXPECT_TRUE(qel::test::QelFakeCodecReadFrame(frame, &read));
    From(session)->delivered.push_back(read.counter);
    return true;
  }
};

const QelClientSenderSessionFunctions kLoopSenderFunctions = {
    LoopSession::SendRtp,      LoopSession::NoCodec, LoopSession::SenderPayloadType, LoopSession::SenderRtx,
    LoopSession::NoExtensions, LoopSession::NoId,    LoopSession::NoOthers,          LoopSession::Gone,
};

const QelClientReceiverSessionFunctions kLoopReceiverFunctions = {
    LoopSession::ReceiverCodec, LoopSession::ReceiverRtx, LoopSession::NoFec,
    LoopSession::Feedback,      LoopSession::Delivered,   nullptr,
    LoopSession::Gone,
};

TEST(ClientSenderToReceiver, LostPacketsAreNackedAndRepairedByRtx) {
  CountingAllocator allocator;
  const QelFakeCodecSettings settings{0, 200, 8, 30};
  {
    qel::test::SessionTestParts parts(allocator, &settings, QEL_SOURCETYPE_InteractiveVideo, kLoopPrimary,
                                      kLoopSecondary);
    LoopSession loop;
    loop.allocator = &allocator;
    loop.connection = &parts.connection;
    loop.lose = {7, 23, 31, 44};
    QelMediaCodecCreate(&loop.video, QEL_MEDIATYPE_Video, "FAKEV", allocator);
    loop.video.object->clockRate = 90000;
    QelMediaCodecCreate(&loop.rtx, QEL_MEDIATYPE_Video, "rtx", allocator);

    const QelClientSenderSession senderHost = parts.SenderSession(&kLoopSenderFunctions, &loop);
    const QelClientReceiverSession receiverHost = parts.ReceiverSession(&kLoopReceiverFunctions, &loop);
    QelClientSender* sender = QelClientSenderCreate(&parts.source, &senderHost, &parts.connection, nullptr, allocator);
    loop.receiver = QelClientReceiverCreate(&parts.source, &receiverHost, &parts.connection, nullptr, allocator);
    ASSERT_NE(nullptr, sender);
    ASSERT_NE(nullptr, loop.receiver);
    QelClientSenderSetEnabled(sender, true);
    ASSERT_TRUE(QelClientSenderSelectCodec(sender, &loop.video, kLoopVideoType));

    QelMediaFormat format;
    QelMediaFormatConstructCStr(&format, "I420");
    for (int i = 0; i < 12; ++i) {
      QelVideoFrame frame;
      ASSERT_NE(nullptr, QelVideoFrameConstruct(&frame, &format, 32, 16, nullptr, 0, nullptr, allocator));
      EXPECT_EQ(QEL_CLIENTSENDERSTATUS_OK, QelClientSenderEncode(sender, &frame));
      QelVideoFrameDestruct(&frame);
      // The RTCP session carries the NACKs back.
      std::vector<QelUint16> nacks;
      nacks.swap(loop.nacks);
      for (QelUint16 sequence : nacks) QelClientSenderProcessNack(sender, sequence);
    }
    std::set<QelUint> counters(loop.delivered.begin(), loop.delivered.end());
    EXPECT_EQ(12u, loop.delivered.size());
    EXPECT_EQ(12u, counters.size());
    EXPECT_EQ(11u, *counters.rbegin());
    EXPECT_TRUE(loop.pending.empty());
    QelClientReceiverStatistics statistics;
    QelClientReceiverGetStatistics(loop.receiver, &statistics);
    EXPECT_EQ(4u, statistics.newNacksSent);
    QelClientSenderStatistics sent;
    QelClientSenderGetStatistics(sender, &sent);
    EXPECT_EQ(4u, sent.packetsRetransmitted);

    QelMediaFormatDestruct(&format);
    QelClientSenderRelease(sender);
    QelClientReceiverRelease(loop.receiver);
    QelMediaCodecDestruct(&loop.rtx);
    QelMediaCodecDestruct(&loop.video);
  }
}

}  // namespace

// Packets queued in the media session's send shaper, each holding
// references to the parts QelMediaConnectionSendRtp is later called with.
#include "MediaConnection/QelMediaConnection.h"
#include "Os/QelDataBufferViews.h"

QelMediaConnectionPacket* QelMediaConnectionPacketConstruct(
    QelMediaConnectionPacket* packet, QelMediaConnectionImpl* connection, const QelRtpPacket* header,
    const QelDataBuffer* extension, const QelDataBuffer* payload, const QelSharedPtr_QelMediaFrame* frame,
    const QelMediaCodec* codec, const QelList_QelSharedPtr_QelUlpFecPacket* fecPackets, QelUint ssrc, QelTime time,
    QelInt kind, QelUint8 option1, QelUint8 option2, QelUint optionValue, QelAllocator* allocator) {
  packet->hasExtension = packet->hasFrame = packet->hasCodec = packet->hasFecPackets = false;
  if (QelRtpPacketConstructCopy(&packet->header, header) == nullptr) return nullptr;
  if (QelDataBufferConstructCopy(&packet->payload, payload) == nullptr) {
    QelRtpPacketDestruct(&packet->header);
    return nullptr;
  }
  bool ok = true;
  if (extension != nullptr) {
    ok = QelDataBufferConstructCopy(&packet->extension, extension) != nullptr;
    packet->hasExtension = ok;
  }
  if (ok && frame != nullptr) {
    QelSharedPtr_QelMediaFrameConstructCopy(&packet->frame, frame);
    packet->hasFrame = true;
  }
  if (ok && codec != nullptr) {
    QelSharedPtr_QelMediaCodecImplConstructCopy(&packet->codec, codec);
    packet->hasCodec = true;
  }
  if (ok && fecPackets != nullptr) {
    ok = QelList_QelSharedPtr_QelUlpFecPacketConstructCopy(&packet->fecPackets, fecPackets) != nullptr;
    packet->hasFecPackets = ok;
  }
  packet->connection = connection;
  packet->allocator = allocator;
  if (!ok) {
    QelMediaConnectionPacketDestruct(packet);
    return nullptr;
  }
  packet->ssrc = ssrc;
  packet->time = time;
  packet->kind = kind;
  packet->option1 = option1;
  packet->option2 = option2;
  packet->optionValue = optionValue;
  return packet;
}

void QelMediaConnectionPacketDestruct(QelMediaConnectionPacket* packet) {
  if (packet->hasFecPackets) QelList_QelSharedPtr_QelUlpFecPacketDestruct(&packet->fecPackets);
  if (packet->hasCodec) QelSharedPtr_QelMediaCodecImplDestruct(&packet->codec);
  if (packet->hasFrame) QelSharedPtr_QelMediaFrameDestruct(&packet->frame);
  if (packet->hasExtension) QelDataBufferDestruct(&packet->extension);
  QelDataBufferDestruct(&packet->payload);
  QelRtpPacketDestruct(&packet->header);
  packet->hasExtension = packet->hasFrame = packet->hasCodec = packet->hasFecPackets = false;
}

// What the sender's sources share: the owner table entries an encoder calls,
// the codec blocks, and the one way a packet leaves.
#pragma once

#include "MediaSession/QelClientSender.h"

namespace qel::client {

// A packet and the way it travels.
struct SenderSendArguments {
  QelRtpPacket* header;
  const QelDataBuffer* extension;  // null: none
  const QelDataBuffer* payload;
  const QelList_QelSharedPtr_QelUlpFecPacket* fecPackets;
  QelTime captureTime;
  QelBool isRetransmission;
  QelBool cacheForRetransmission;
  QelBool isIntra;
  QelBool intraStart;
  QelUint importance;
  QelUint8 shaperLevel;
  QelUint16 cacheSequence;
  QelBool restart;
  QelList_QelSharedPtr_QelUlpFecPacket* ownedFecPackets;  // see QelClientSenderPacket
};

// Sends one packet through the session and keeps a primary packet that is
// not a retransmission in the cache; the bytes handed to the network.
QelUint SenderSend(QelClientSender* sender, const SenderSendArguments* packet);

inline QelClientSender* SenderFromOwner(QelEncoderPlugInOwner* owner) {
  return reinterpret_cast<QelClientSender*>(owner);
}

QelUint SenderPrimarySsrc(const QelClientSender* sender);
// The secondary SSRC, or the primary one when the source has none.
QelUint SenderSecondarySsrc(const QelClientSender* sender);
QelBool SenderHasSecondarySsrc(const QelClientSender* sender);
// Shares `codec` in the slot's block (allocated on first use); null clears
// the slot and frees the block. The caller holds the lock or owns the sender.
void SenderStoreCodec(QelClientSender* sender, QelMediaCodec** slot, const QelMediaCodec* codec);

QelUint SenderSendEncodedFrameAsOwner(QelEncoderPlugInOwner* owner, QelDataBuffer* payload,
                                      const QelEncodedFrameInfo* info, void* opaque, QelBool restart);
QelUint SenderGetSendRateAsOwner(QelEncoderPlugInOwner* owner);
QelBool SenderSetCacheSizeAsOwner(QelEncoderPlugInOwner* owner, QelUint packets);
QelUint SenderGetPayloadTypeAsOwner(QelEncoderPlugInOwner* owner, const QelMediaCodec* codec);
const QelEncoderPlugInFunctions* SenderFindEncoderAsOwner(QelEncoderPlugInOwner* owner, const QelMediaCodec* codec,
                                                          void** context);

}  // namespace qel::client

#define QEL_CLIENT_SENDER_LOG(level, ...) QEL_CLIENT_LOG(QEL_CLIENTLOG_Sender, (level), __VA_ARGS__)

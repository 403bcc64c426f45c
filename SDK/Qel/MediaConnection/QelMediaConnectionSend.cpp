// The send path: the product's TFRC and session-sequence elements after the
// caller's own, precedence, the FEC packets told the final header, then the
// RTP session.
#include "MediaConnection/Private/QelMediaConnectionInternal.h"
#include "MediaConnection/Private/QelMediaConnectionLog.h"
#include "Os/QelDataBufferViews.h"
#include "Os/QelTimeInline.h"

#include <atomic>
#include <cstring>

namespace {

using qel::mediaconnection::IsExtensionId;

// The storage of an extension block: enough for the product's elements
// behind a caller's energy element.
constexpr QelSizeT kExtensionStorage = 32;
// Bytes a TFRC (1 + 7) and a session-sequence (1 + 3) element take.
constexpr QelSizeT kProductElementBytes = 12;
// IPv4 and UDP headers, charged on top of every packet.
constexpr QelSizeT kNetworkHeaderBytes = 28;
constexpr QelUint kMax24 = 0xFFFFFF;

// The values stamped into the product's elements.
struct StampValues {
  QelUint roundTripTime;  // µs
  QelUint sendTime;       // µs, low 32 bits
  QelUint sessionSequence;
};

bool Negotiated(const QelMediaConnectionImpl* impl, QelMediaConnectionExtension position) {
  return IsExtensionId(impl->extensionIds[position]);
}

// The block to send: the caller's (shared, when nothing is added; else
// copied into storage of our own, so that the caller's stays unchanged), a
// new one when elements are added, or none. One storage allocation at most.
bool StartBlock(QelMediaConnectionImpl* impl, const QelDataBuffer* callerBlock, bool adding, bool reuse,
                QelDataBuffer* block) {
  if (!adding) {
    return callerBlock != nullptr ? QelDataBufferConstructCopy(block, callerBlock) != nullptr
                                  : QelDataBufferConstruct(block, 0, impl->allocator) != nullptr;
  }
  const QelSizeT callerBytes = callerBlock != nullptr ? callerBlock->length : 0;
  QelSizeT capacity = (callerBytes + kProductElementBytes + 3) & ~QelSizeT{3};
  if (capacity < kExtensionStorage) capacity = kExtensionStorage;
  const bool started = reuse ? QelDataBufferKeeperTake(&impl->sentBlock, capacity, impl->allocator, block)
                             : QelDataBufferConstruct(block, capacity, impl->allocator) != nullptr;
  if (!started) return false;
  if (callerBytes != 0) {
    std::memcpy(block->data, callerBlock->data, callerBytes);
    block->length = static_cast<QelUint>(callerBytes);
    block->bitPosition = block->length * 8;
  }
  return true;
}

// Appends the negotiated product elements, logging a failure under the
// caller's wording; false when the packet must not go out.
bool StampProductElements(QelMediaConnectionImpl* impl, const StampValues* values, QelDataBuffer* block) {
  if (Negotiated(impl, QEL_MEDIACONNECTIONEXTENSION_Tfrc)) {
    if (values->roundTripTime > kMax24) {
      QEL_MEDIACONNECTION_LOG(QEL_LOGLEVEL_Error, "Unable to construct TFRC extension header");
      return false;
    }
    const QelRtpExtensionTfrc tfrc{values->roundTripTime, values->sendTime};
    if (!QelRtpExtensionTfrcWrite(&tfrc, block, impl->extensionIds[QEL_MEDIACONNECTIONEXTENSION_Tfrc])) {
      QEL_MEDIACONNECTION_LOG(QEL_LOGLEVEL_Error, "Unable to add TFRC extension header to RTP extension header");
      return false;
    }
  }
  if (Negotiated(impl, QEL_MEDIACONNECTIONEXTENSION_SessionSequence)) {
    if (values->sessionSequence > kMax24) {
      QEL_MEDIACONNECTION_LOG(QEL_LOGLEVEL_Error, "Unable to construct session sequence extension header");
      return false;
    }
    const QelRtpExtensionSessionSeq sequence{values->sessionSequence};
    if (!QelRtpExtensionSessionSeqWrite(&sequence, block,
                                        impl->extensionIds[QEL_MEDIACONNECTIONEXTENSION_SessionSequence])) {
      QEL_MEDIACONNECTION_LOG(QEL_LOGLEVEL_Error,
                              "Unable to add session sequence extension header to RTP extension header");
      return false;
    }
  }
  return true;
}

// Gives the header the block (padded to whole words), or no extension at
// all when the block is empty.
bool AttachBlock(QelRtpPacket* header, QelDataBuffer* block) {
  if (block->length == 0) {
    header->extension = false;
    return true;
  }
  QelRtpExtensionHeaderPad(block);
  if (QelRtpPacketSetExtension(header, QEL_RTP_EXTENSION_PROFILE_ONE_BYTE, block)) return true;
  QEL_MEDIACONNECTION_LOG(QEL_LOGLEVEL_Error, "Unable to add RTP extension header to RTP header");
  return false;
}

bool AddsProductElements(const QelMediaConnectionImpl* impl) {
  return Negotiated(impl, QEL_MEDIACONNECTIONEXTENSION_Tfrc) ||
         Negotiated(impl, QEL_MEDIACONNECTIONEXTENSION_SessionSequence);
}

// Builds and attaches the whole extension block of one packet; with `reuse`
// in the connection's kept block (the header must then give it back).
bool ExtendHeader(QelMediaConnectionImpl* impl, const QelDataBuffer* callerBlock, const StampValues* values, bool reuse,
                  QelRtpPacket* header, const char* constructFailure) {
  QelDataBuffer block;
  if (!StartBlock(impl, callerBlock, AddsProductElements(impl), reuse, &block)) {
    QEL_MEDIACONNECTION_LOG(QEL_LOGLEVEL_Error, "%s", constructFailure);
    return false;
  }
  const bool ok = StampProductElements(impl, values, &block) && AttachBlock(header, &block);
  QelDataBufferDestruct(&block);
  return ok;
}

StampValues ReadStampValues(const QelMediaConnectionImpl* impl, QelAba* aba) {
  StampValues values{};
  if (Negotiated(impl, QEL_MEDIACONNECTIONEXTENSION_Tfrc)) {
    values.roundTripTime = QelAbaGetRoundTripTime(aba);
    values.sendTime = static_cast<QelUint>(QelTimeGetCurrentMonotonicTime() / 1000);
  }
  if (Negotiated(impl, QEL_MEDIACONNECTIONEXTENSION_SessionSequence)) {
    values.sessionSequence = QelAbaNextSessionSequence(aba);
  }
  return values;
}

void ApplyPrecedence(QelMediaConnectionImpl* impl, QelInt kind) {
  if (kind < 0 || kind >= static_cast<QelInt>(QEL_MEDIACONNECTION_PRECEDENCE_RTCP)) return;
  const QelInt value = impl->precedence[kind];
  if (value != -1 && !QelRtpSessionSetRtpPrecedence(&impl->rtpSession, value)) {
    QEL_MEDIACONNECTION_LOG(QEL_LOGLEVEL_Error, "Unable to set RTP precedence");
  }
}

void UpdateFecPackets(const QelList_QelSharedPtr_QelUlpFecPacket* fecPackets, const QelRtpPacket* original,
                      const QelRtpPacket* final) {
  if (fecPackets == nullptr) return;
  for (const auto* node = QelList_QelSharedPtr_QelUlpFecPacketBeginConst(fecPackets);
       node != QelList_QelSharedPtr_QelUlpFecPacketEndConst(fecPackets);
       node = QelList_QelSharedPtr_QelUlpFecPacketNext(node)) {
    if (!QelUlpFecPacketUpdateHeader(node->element.object, original, final)) {
      QEL_MEDIACONNECTION_LOG(QEL_LOGLEVEL_Warning, "Unable to update media header for FEC packet");
    }
  }
}

}  // namespace

QelSizeT QelMediaConnectionSendRtp(QelMediaConnection* connection, const QelRtpPacket* header,
                                   const QelDataBuffer* extension, const QelDataBuffer* payload, QelTime time,
                                   QelInt kind, QelAba* aba, const QelList_QelSharedPtr_QelUlpFecPacket* fecPackets) {
  QelMediaConnectionImpl* impl = connection->impl;
  std::atomic_ref<QelUint>(impl->statistics.packetsSent).fetch_add(1, std::memory_order_relaxed);
  QelRtpPacket final;
  if (QelRtpPacketConstructCopy(&final, header) == nullptr) {
    QEL_MEDIACONNECTION_LOG(QEL_LOGLEVEL_Error, "Unable to construct local copy of RTP header");
    return 0;
  }
  QelSizeT sent = 0;
  const StampValues values = ReadStampValues(impl, aba);
  // The final header is dropped once sent: a block of our own goes back to
  // the connection then.
  const bool ownBlock = AddsProductElements(impl);
  if (ExtendHeader(impl, extension, &values, ownBlock, &final, "Unable to construct local RTP extension header")) {
    ApplyPrecedence(impl, kind);
    UpdateFecPackets(fecPackets, header, &final);
    if (QelRtpSessionSendRtp(&impl->rtpSession, &final, payload->data, payload->length, time)) {
      sent = QelRtpPacketGetHeaderSize(&final) + payload->length + kNetworkHeaderBytes;
      QelRateTrackerUpdate(&impl->sendRate, static_cast<QelUint>(sent * 8), QelTimeGetCurrentMonotonicTime());
    }
  }
  if (ownBlock && final.extension) QelDataBufferKeeperGive(&impl->sentBlock, &final.extensionData);
  QelRtpPacketDestruct(&final);
  return sent;
}

QelBool QelMediaConnectionAddDummyExtensionHeaders(QelMediaConnection* connection, QelRtpPacket* header,
                                                   const QelDataBuffer* extension) {
  const StampValues zeros{};
  return ExtendHeader(connection->impl, extension, &zeros, false, header,
                      "Unable to construct local RTP extension header");
}

#include "MediaSession/QelClientMediaSessionReception.h"

#include "MediaSession/Private/QelClientMediaSessionInternal.h"
#include "MediaSession/Private/QelClientSenderInternal.h"
#include "MediaSession/QelClientMediaSessionBandwidth.h"
#include "MediaSession/QelClientMediaSessionSendPath.h"
#include "MediaSession/QelClientMediaSessionShow.h"
#include "Os/QelLog.h"
#include "Os/QelTimeInline.h"
#include "Rtp/QelRtpExtensionHeader.h"

#include <atomic>
#include <cstring>
#include <vector>

namespace {

constexpr QelUint kReceptionPacketTag = QelMediaPayloadTag("#PKT");
constexpr QelUint kReceptionNetworkHeaderBytes = 28;
constexpr QelUint16 kReceptionOneByteProfile = 0xBEDE;
constexpr QelUint kReceptionNackBits = 16;

bool ReceptionIsVideo(const QelClientReceiver* receiver) {
  const QelSourceType type = receiver->sourceDescription.type;
  return type == QEL_SOURCETYPE_InteractiveVideo || type == QEL_SOURCETYPE_NoninteractiveVideo;
}

QelListNode_QelClientMediaSessionCachedDecoder* ReceptionFindCached(QelClientMediaSession* session,
                                                                    const QelClientReceiver* receiver) {
  for (auto* node = QelList_QelClientMediaSessionCachedDecoderBegin(&session->decoderCache);
       node != QelList_QelClientMediaSessionCachedDecoderEnd(&session->decoderCache);
       node = QelList_QelClientMediaSessionCachedDecoderNext(node)) {
    if (node->element.receiver == receiver) return node;
  }
  return nullptr;
}

// The receiver of the SSRC, offered once to the owner when none is known.
QelClientReceiver* ReceptionFindOrOffer(QelClientMediaSession* session, QelMediaConnection* connection,
                                        const QelRtpPacket* header, QelTime arrival) {
  QelClientReceiver* receiver = qel::client::MediaSessionFindReceiverBySsrc(session, header->ssrc);
  if (receiver != nullptr) return receiver;
  if (session->callbacks.unknownSource != nullptr &&
      session->callbacks.unknownSource(session, header->ssrc, connection, header->payloadType, session->userData)) {
    receiver = qel::client::MediaSessionFindReceiverBySsrc(session, header->ssrc);
    if (receiver != nullptr) return receiver;
  }
  QelClientMediaSessionUnknownSourcesNote(&session->unknownSources, header->ssrc, arrival);
  return nullptr;
}

// The adjuster learns of every packet that carries the sender's rate-control
// element; the listeners and the resource manager then hear its estimate.
void ReceptionFeedAdjuster(QelClientMediaSession* session, QelMediaConnectionImpl* impl, QelMediaPayload* entries,
                           QelTime arrival) {
  const QelMediaPayloadEntry* tfrcEntry = QelMediaPayloadGetEntry(entries, QEL_MEDIAPAYLOAD_TAG_TFRC);
  if (tfrcEntry == nullptr || tfrcEntry->data.length < sizeof(QelRtpExtensionTfrc)) return;
  QelRtpExtensionTfrc element;
  std::memcpy(&element, tfrcEntry->data.data, sizeof element);
  const QelAbaTfrc tfrc = {element.roundTripTime, element.sendTime};
  QelUint sequence = 0;
  const QelUint* sessionSequence = nullptr;
  const QelMediaPayloadEntry* sequenceEntry = QelMediaPayloadGetEntry(entries, QEL_MEDIAPAYLOAD_TAG_SESSION_SEQ);
  if (sequenceEntry != nullptr && sequenceEntry->data.length >= sizeof sequence) {
    std::memcpy(&sequence, sequenceEntry->data.data, sizeof sequence);
    sessionSequence = &sequence;
  }
  const QelUint receiveRate = QelRateTrackerGetRateAt(&session->receiveRate, arrival);
  QelAbaRtpPacketReceived(&session->aba, &tfrc, sessionSequence, arrival, receiveRate, &arrival,
                          static_cast<QelUint>(impl->localDescription.id),
                          static_cast<QelUint>(impl->localDescription.mediaType) % 3);
  const QelInt estimate = QelClientMediaSessionGetReceiveBandwidth(session);
  QelClientMediaSessionListenersNotifyRecvBandwidth(&session->listeners, session, estimate);
  QelResourceManagerAddRecvSample(&session->resourceManager, estimate, QelClientMediaSessionGetReceiveRate(session));
}

void ReceptionNack(QelClientMediaSession* session, QelMediaConnectionImpl*, const QelRtcpSubpacket* packet) {
  const QelRtcpRtpfbNack* nack = &packet->rtpfb.nack;
  QelClientSender* sender = qel::client::MediaSessionFindSenderBySsrc(session, nack->mediaSsrc);
  if (sender == nullptr) {
    QEL_MEDIASESSION_LOG(QEL_LOGLEVEL_Warning, "Received RTP FB NACK for unknown source %lu",
                         static_cast<unsigned long>(nack->mediaSsrc));
    return;
  }
  if (qel::client::SenderPrimarySsrc(sender) != nack->mediaSsrc) {
    QEL_MEDIASESSION_LOG(QEL_LOGLEVEL_Warning, "Received RTP FB NACK for secondary source %lu",
                         static_cast<unsigned long>(nack->mediaSsrc));
    QelClientSenderRelease(sender);
    return;
  }
  for (QelUint i = 0; i <= kReceptionNackBits; ++i) {
    if (i > 0 && ((nack->blp >> (i - 1)) & 1u) == 0) continue;
    const auto sequence = static_cast<QelUint16>(nack->pid + i);
    if (!QelUsageGuardAcquire(&session->guard)) break;
    const QelBool handled =
        session->callbacks.nackReceived != nullptr &&
        session->callbacks.nackReceived(session, &sender->sourceDescription, packet, sequence, session->userData);
    QelUsageGuardRelease(&session->guard);
    if (!handled) QelClientSenderProcessNack(sender, sequence);
  }
  QelClientSenderRelease(sender);
}

// Requests for sources that are not (or no longer) registered are dropped.
void ReceptionShow(QelClientMediaSession* session, const QelRtcpPsfbAfbShow* message) {
  QelClientSender* sender = qel::client::MediaSessionFindSenderBySsrc(session, message->mediaSsrc);
  if (sender == nullptr) return;
  (void)QelClientMediaSessionProcessShowHideLocalSource(session, &sender->sourceDescription.id, message->mediaSsrc,
                                                        message);
  QelClientSenderRelease(sender);
}

void ReceptionFir(QelClientMediaSession* session, const QelRtcpSubpacket* packet) {
  const QelVector_QelRtcpPsfbFirEntry* entries = &packet->psfb.fir.entries;
  for (const QelRtcpPsfbFirEntry* entry = entries->begin; entry != entries->end; ++entry) {
    QelClientSender* sender = qel::client::MediaSessionFindSenderBySsrc(session, entry->ssrc);
    if (sender == nullptr) {
      QEL_MEDIASESSION_LOG(QEL_LOGLEVEL_Warning, "Received PSFB FIR for unknown ssrc %u", entry->ssrc);
      continue;
    }
    if (qel::client::SenderPrimarySsrc(sender) != entry->ssrc) {
      QEL_MEDIASESSION_LOG(QEL_LOGLEVEL_Warning, "Received PSFB FIR for secondary ssrc %u", entry->ssrc);
      QelClientSenderRelease(sender);
      continue;
    }
    QelBool handled = false;
    if (session->callbacks.firReceived != nullptr && QelUsageGuardAcquire(&session->guard)) {
      handled = session->callbacks.firReceived(session, &sender->sourceDescription, entry->ssrc, session->userData);
      QelUsageGuardRelease(&session->guard);
    }
    if (!handled) QelClientSenderProcessFir(sender, entry->sequenceNumber);
    QelClientSenderRelease(sender);
  }
}

// The adjuster has just measured the round trip from the far end's
// feedback; the connection's statistics show the measurement (kept when the
// feedback gave none).
void ReceptionStoreRoundTrip(QelClientMediaSession* session, QelMediaConnection* connection) {
  const QelUint roundTrip = QelAbaGetRoundTripTime(&session->aba);
  if (roundTrip != 0) QelMediaConnectionSetRoundTripTime(connection, roundTrip);
}

void ReceptionReportBlocks(QelClientMediaSession* session, QelUint reporter,
                           const QelVector_QelRtcpReportBlock* blocks) {
  for (const QelRtcpReportBlock* block = blocks->begin; block != blocks->end; ++block) {
    QelClientSender* sender = qel::client::MediaSessionFindSenderBySsrc(session, block->ssrc);
    if (sender == nullptr) continue;
    QelClientSenderProcessReceiverReport(sender, reporter, block);
    QelClientSenderRelease(sender);
  }
}

QelMediaPayload* ReceptionTakeEntries(QelMediaConnectionImpl* impl) {
  QelUint8 expected = false;
  const bool taken = std::atomic_ref<QelUint8>(impl->receivedEntriesBusy)
                         .compare_exchange_strong(expected, true, std::memory_order_acquire);
  return taken ? &impl->receivedEntries : nullptr;
}

void ReceptionReturnEntries(QelMediaConnectionImpl* impl) {
  // The datagram's block is not held past its packet: the network side may
  // then reuse it.
  if (QelMediaPayloadEntry* packet = QelMediaPayloadGetEntry(&impl->receivedEntries, kReceptionPacketTag)) {
    QelDataBufferDestruct(&packet->data);
    QelDataBufferConstruct(&packet->data, 0, impl->allocator);
  }
  std::atomic_ref<QelUint8>(impl->receivedEntriesBusy).store(false, std::memory_order_release);
}

}  // namespace

namespace qel::client {

void MediaSessionForgetCachedDecoder(QelClientMediaSession* session, QelClientReceiver* receiver) {
  auto* node = ReceptionFindCached(session, receiver);
  if (node == nullptr) return;
  QelList_QelClientMediaSessionCachedDecoderErase(&session->decoderCache, node);
  --session->cachedDecoderCount;
}

void MediaSessionOnRtp(QelRtpSession* rtpSession, const QelRtpPacket* packet, const QelDataBuffer* payload, QelBool,
                       const QelTransportAddress*, const QelSocketPacketInfo*) {
  auto* impl = static_cast<QelMediaConnectionImpl*>(rtpSession->owner);
  if (impl != nullptr) QelClientMediaSessionOnRtpReceived(impl, packet, payload, packet->time);
}

void MediaSessionOnRtcp(QelRtpSession* rtpSession, const QelRtcpSubpacket* subpacket) {
  auto* impl = static_cast<QelMediaConnectionImpl*>(rtpSession->owner);
  if (impl != nullptr) QelClientMediaSessionOnRtcpReceived(impl, subpacket);
}

}  // namespace qel::client

QelBool QelMediaPayloadConstructFromPayload(QelMediaPayload* mediaPayload, const QelRtpPacket* header,
                                            const QelDataBuffer* payload, QelMediaConnection* connection,
                                            QelAllocator* allocator) {
  if (QelMediaPayloadConstruct(mediaPayload, allocator) == nullptr) {
    QEL_MEDIASESSION_LOG(QEL_LOGLEVEL_Error, "Unable to construct media payload for received packet");
    return false;
  }
  if (!QelMediaPayloadRefillFromPayload(mediaPayload, header, payload, connection)) {
    QelMediaPayloadDestruct(mediaPayload);
    return false;
  }
  return true;
}

QelBool QelMediaPayloadRefillFromPayload(QelMediaPayload* mediaPayload, const QelRtpPacket* header,
                                         const QelDataBuffer* payload, QelMediaConnection* connection) {
  QelMediaPayloadMarkStale(mediaPayload);
  // The entry shares the received datagram's block rather than copying the
  // bytes; whoever keeps it keeps that block.
  if (!QelMediaPayloadSetEntryData(mediaPayload, kReceptionPacketTag, payload)) {
    QEL_MEDIASESSION_LOG(QEL_LOGLEVEL_Error, "Unable to insert media description for received packet");
    QelMediaPayloadClear(mediaPayload);
    return false;
  }
  if (!header->extension) {
    QEL_MEDIASESSION_LOG(QEL_LOGLEVEL_Info, "RTP packet seq=%d ts=%lu from source %lu: no extension header.",
                         header->sequenceNumber, static_cast<unsigned long>(header->timestamp),
                         static_cast<unsigned long>(header->ssrc));
  } else if (header->extensionProfile != kReceptionOneByteProfile) {
    QEL_MEDIASESSION_LOG(QEL_LOGLEVEL_Info,
                         "RTP packet seq=%d ts=%lu from source %lu: extension header has unknown type %x.",
                         header->sequenceNumber, static_cast<unsigned long>(header->timestamp),
                         static_cast<unsigned long>(header->ssrc), header->extensionProfile);
  } else if (!QelMediaConnectionParseExtension(connection, header, mediaPayload) && header->extensionData.length != 0) {
    QEL_MEDIASESSION_LOG(QEL_LOGLEVEL_Info,
                         "RTP packet seq=%d ts=%lu from source %lu: unable to parse extension header.",
                         header->sequenceNumber, static_cast<unsigned long>(header->timestamp),
                         static_cast<unsigned long>(header->ssrc));
  }
  QelMediaPayloadRemoveStale(mediaPayload);
  return true;
}

void QelClientMediaSessionOnRtpReceived(QelMediaConnectionImpl* impl, const QelRtpPacket* header,
                                        const QelDataBuffer* payload, QelTime arrival) {
  const QelUint size =
      payload->length + static_cast<QelUint>(QelRtpPacketGetHeaderSize(header)) + kReceptionNetworkHeaderBytes;
  QelMediaConnection connection;
  QelClientMediaSession* session = qel::client::MediaSessionOfConnection(impl, &connection);
  if (session == nullptr) return;
  if (arrival == 0 || arrival == QEL_TIME_INFINITE) arrival = QelTimeGetCurrentMonotonicTime();
  QelMediaConnectionCountReceivedPacket(&connection);
  QelMediaPayload own;
  QelMediaPayload* entries = ReceptionTakeEntries(impl);
  const bool built = entries != nullptr ? QelMediaPayloadRefillFromPayload(entries, header, payload, &connection)
                                        : QelMediaPayloadConstructFromPayload(entries = &own, header, payload,
                                                                              &connection, session->allocator);
  if (!built) {
    if (entries != &own) ReceptionReturnEntries(impl);
    QelMediaConnectionDestruct(&connection);
    return;
  }
  QelMediaConnectionUpdateReceiveRate(&connection, size * 8, arrival);
  ReceptionFeedAdjuster(session, impl, entries, arrival);
  if (QelUsageGuardAcquire(&session->guard)) {
    QelBool consumed = false;
    if (session->callbacks.rtpReceived != nullptr) {
      consumed = session->callbacks.rtpReceived(session, header, entries, impl->localDescription.id, session->userData);
    }
    QelUint category = 0;
    if (!consumed) {
      QelClientReceiver* receiver = ReceptionFindOrOffer(session, &connection, header, arrival);
      if (receiver != nullptr) {
        QelClientMediaSessionUpdateDecoderLruCache(session, receiver, arrival);
        QelClientReceiverReceivePacket(receiver, &connection, header, entries);
        category = QelBandwidthManagerGetCategoryIndex(receiver->sourceDescription.type);
        QelClientReceiverRelease(receiver);
      }
    }
    QelBandwidthManagerUpdateRate(&session->bandwidthManager, category, QEL_CLIENTMEDIASESSIONRATE_Received, size * 8,
                                  arrival);
    QelUsageGuardRelease(&session->guard);
  }
  if (entries == &own) {
    QelMediaPayloadDestruct(&own);
  } else {
    ReceptionReturnEntries(impl);
  }
  QelMediaConnectionDestruct(&connection);
}

void QelClientMediaSessionUpdateDecoderLruCache(QelClientMediaSession* session, QelClientReceiver* receiver,
                                                QelTime arrival) {
  if (!ReceptionIsVideo(receiver)) return;
  std::vector<QelClientReceiver*> evicted;
  {
    qel::MutexLock lock(&session->remoteSourcesLock);
    QelList_QelClientMediaSessionCachedDecoder* cache = &session->decoderCache;
    auto* node = ReceptionFindCached(session, receiver);
    if (node != nullptr) {
      node->element.lastPacketTime = arrival;
      auto* front = QelList_QelClientMediaSessionCachedDecoderBegin(cache);
      if (node != front) {
        QelList_QelClientMediaSessionCachedDecoderSplice(cache, front, cache, node,
                                                         QelList_QelClientMediaSessionCachedDecoderNext(node));
      }
    } else {
      const QelClientMediaSessionCachedDecoder fresh = {receiver, arrival};
      if (QelList_QelClientMediaSessionCachedDecoderInsert(
              cache, QelList_QelClientMediaSessionCachedDecoderBegin(cache), &fresh) != nullptr) {
        ++session->cachedDecoderCount;
      }
    }
    while (session->cachedDecoderCount > 0) {
      auto* oldest = reinterpret_cast<QelListNode_QelClientMediaSessionCachedDecoder*>(cache->head.prev);
      const QelTime age = arrival - oldest->element.lastPacketTime;
      if (age <= session->decoderExpiry) break;
      QelClientReceiver* old = oldest->element.receiver;
      QEL_MEDIASESSION_LOG(
          QEL_LOGLEVEL_Info,
          "Destroying decoder for source %s (%s): last packet was %lld.%09ld s ago, older than decoder "
          "expiry time %lld.%09ld s.",
          QelStringCStr(&old->sourceDescription.id), QelStringCStr(&old->sourceDescription.name),
          static_cast<long long>(age / 1000000000), static_cast<long>(age % 1000000000),
          static_cast<long long>(session->decoderExpiry / 1000000000),
          static_cast<long>(session->decoderExpiry % 1000000000));
      QelClientReceiverAcquire(old);
      evicted.push_back(old);
      QelList_QelClientMediaSessionCachedDecoderErase(cache, oldest);
      --session->cachedDecoderCount;
    }
  }
  for (QelClientReceiver* old : evicted) {
    QelClientReceiverClearDecoder(old);
    QelClientReceiverRelease(old);
  }
}

void QelClientMediaSessionOnRtcpReceived(QelMediaConnectionImpl* impl, const QelRtcpSubpacket* packet) {
  QelMediaConnection connection;
  QelClientMediaSession* session = qel::client::MediaSessionOfConnection(impl, &connection);
  if (session == nullptr) return;
  switch (packet->type) {
    case QEL_RTCPPACKETTYPE_Sr: {
      QelClientReceiver* receiver = qel::client::MediaSessionFindReceiverBySsrc(session, packet->sr.ssrc);
      if (receiver != nullptr) {
        QelClientReceiverProcessSenderReport(receiver, &packet->sr);
        QelClientReceiverRelease(receiver);
      }
      ReceptionReportBlocks(session, packet->sr.ssrc, &packet->sr.reportBlocks);
      break;
    }
    case QEL_RTCPPACKETTYPE_Rr: ReceptionReportBlocks(session, packet->rr.ssrc, &packet->rr.reportBlocks); break;
    case QEL_RTCPPACKETTYPE_Rtpfb:
      if (packet->rtpfb.header.fmt == 1) {
        ReceptionNack(session, impl, packet);
      } else if (packet->rtpfb.header.fmt == 30) {
        QelClientMediaSessionOnBandwidthReport(session, packet);
        ReceptionStoreRoundTrip(session, &connection);
      }
      break;
    case QEL_RTCPPACKETTYPE_Psfb:
      if (packet->psfb.header.fmt == 4) {
        ReceptionFir(session, packet);
      } else if (packet->psfb.header.fmt == 15) {
        const QelUint kind = packet->psfb.afb.unknown.afbKind;
        if (kind == QEL_RTCPPSFBAFBKIND_Abafb || kind == QEL_RTCPPSFBAFBKIND_Albr) {
          QelClientMediaSessionOnBandwidthReport(session, packet);
          if (kind == QEL_RTCPPSFBAFBKIND_Abafb) ReceptionStoreRoundTrip(session, &connection);
        } else if (kind == QEL_RTCPPSFBAFBKIND_Show) {
          ReceptionShow(session, &packet->psfb.afb.show);
        }
      }
      break;
    default: break;
  }
  QelMediaConnectionDestruct(&connection);
}

void QelClientMediaSessionDeliverToOwner(QelClientMediaSession* session, void* a, void* b) {
  if (session->callbacks.deliverToOwner != nullptr) {
    session->callbacks.deliverToOwner(session, a, b, session->callbacks.deliverToOwnerUserData);
  }
}

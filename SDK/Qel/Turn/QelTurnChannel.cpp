// Channels of a UDP allocation: numbering, CHANNEL-BIND and its refresh,
// closing, and sending ChannelData.
#include "Turn/QelTurnChannel.h"

#include "Os/QelElementTraits.h"
#include "Os/QelVectorDefine.h"
#include "Turn/Private/QelTurnInternal.h"
#include "Turn/Private/QelTurnLog.h"
#include "Turn/QelTurnChannelData.h"

QEL_PLAIN_ELEMENT(QelTurnChannel)
QEL_VECTOR_DEFINE(QelTurnChannel)

namespace {

using namespace qel::turn;

constexpr QelInt64 kChannelRefreshSeconds = 240;
constexpr QelUint16 kChannelNumberLimit = 0x8000;
constexpr QelSizeT kLocalPieces = 15;

QelBool UsesPermission(QelTurnChannelState state) {
  return state == QEL_TURNCHANNELSTATE_Binding || state == QEL_TURNCHANNELSTATE_Bound;
}

// The listener report a close decided, made after the mutex is released.
struct ChannelReport {
  enum class Kind { None, BindCompleted, Closed, CredentialsRequired } kind = Kind::None;
  QelBool success = false;
  QelUint16 reason = 0;
  QelString realm{};
  QelBool hasRealm = false;
};

// Allocation mutex held.
void CloseChannel(QelTurnChannelImpl* channel, QelUint16 reason, ChannelReport* report) {
  if (channel->state == QEL_TURNCHANNELSTATE_Closed) return;
  report->kind =
      channel->state == QEL_TURNCHANNELSTATE_Bound ? ChannelReport::Kind::Closed : ChannelReport::Kind::BindCompleted;
  report->success = false;
  report->reason = reason;
  if (UsesPermission(channel->state)) ReleaseChannelUse(channel->allocation.object, &channel->peer.address);
  channel->state = QEL_TURNCHANNELSTATE_Closed;
}

void Report(QelTurnChannel* channel, ChannelReport* report) {
  QelTurnAllocation* allocation = &channel->object->allocation;
  QelTurnAllocationListenerRecord* listener = allocation->object->listener;
  switch (report->kind) {
    case ChannelReport::Kind::None: break;
    case ChannelReport::Kind::BindCompleted:
      listener->table->ChannelBindCompleted(listener, allocation, channel, report->success, report->reason);
      break;
    case ChannelReport::Kind::Closed:
      QelTimerStop(&channel->object->refreshTimer);
      listener->table->ChannelClosed(listener, allocation, channel, report->reason);
      break;
    case ChannelReport::Kind::CredentialsRequired:
      ReportCredentialsRequired(allocation, &report->realm, report->hasRealm);
      break;
  }
  if (report->kind == ChannelReport::Kind::BindCompleted && !report->success)
    QelTimerStop(&channel->object->refreshTimer);
  QelStringDestruct(&report->realm);
}

QelBool SendChannelBindRequest(QelTurnChannelImpl* channel) {
  if (channel->state == QEL_TURNCHANNELSTATE_Closed) return false;
  QelTurnAllocationImpl* allocation = channel->allocation.object;
  QelAllocator* allocator = allocation->allocator;
  QelStunMessage message;
  if (QelStunMessageConstruct(&message, QEL_STUN_METHOD_CHANNEL_BIND, QEL_STUN_CLASS_REQUEST, allocator) == nullptr) {
    QEL_TURN_LOG(QEL_LOGLEVEL_Error, "Could not construct TURN ChannelBind request");
    return false;
  }
  QelStunAttribute number;
  QelBool built = QelStunAttributeConstructChannelNumber(&number, channel->number, allocator) != nullptr;
  if (!built) QEL_TURN_LOG(QEL_LOGLEVEL_Error, "Could not construct TURN CHANNEL-NUMBER attribute");
  built =
      built && AddAttribute(&message, &number, "Could not add TURN CHANNEL-NUMBER attribute to CHANNEL-BIND request");
  built = built && AddXorPeerAddress(&message, &channel->peer, allocator,
                                     "Could not add TURN XOR-PEER-ADDRESS attribute to CHANNEL-BIND request");
  QelDataBuffer key;
  QelDataBufferConstruct(&key, 0, allocator);
  built = built && AddCredentialsAndSoftware(allocation, &message, &channel->channelBindRequest, &key);
  const QelBool sent =
      built && SendRequest(allocation, &message, &channel->channelBindRequest, QEL_STUN_METHOD_CHANNEL_BIND, &key,
                           RequestKind::ChannelBind, channel, nullptr, "CHANNEL-BIND");
  if (sent && QelLogIsEnabled(QEL_LOGLEVEL_Sent, TurnCategory())) {
    char peer[kAddressTextSize];
    QEL_TURN_LOG(QEL_LOGLEVEL_Sent,
                 "Sent TURN CHANNEL-BIND request binding %s to channel %#x for channel %p, allocation %p",
                 QelSocketAddressToString(&channel->peer, peer, sizeof peer), static_cast<unsigned>(channel->number),
                 static_cast<void*>(channel), static_cast<void*>(allocation));
  }
  QelDataBufferDestruct(&key);
  QelStunMessageDestruct(&message);
  return sent;
}

void ChannelRefreshTimerExpired(QelTimer*, void* data) {
  QelTurnChannelImpl* impl = static_cast<QelTurnChannelImpl*>(data);
  QelTurnChannel channel;
  if (QelSharedPtr_QelTurnChannelImplConstructFromWeakPtr(&channel, &impl->self) == nullptr) return;
  QelTurnAllocationImpl* allocation = impl->allocation.object;
  if (QelCallbackGuardEnter(&allocation->guard)) {
    ChannelReport report;
    QelStringConstructDefault(&report.realm, allocation->allocator);
    QelMutexLock(&allocation->mutex);
    if (impl->state == QEL_TURNCHANNELSTATE_Bound && !SendChannelBindRequest(impl))
      CloseChannel(impl, kReasonMiscellaneous, &report);
    QelMutexUnlock(&allocation->mutex);
    Report(&channel, &report);
    QelCallbackGuardLeave(&allocation->guard);
  }
  QelSharedPtr_QelTurnChannelImplDestruct(&channel);
}

void DestroyChannel(QelTurnChannelImpl* channel, QelAllocator* allocator) {
  QelTimerDestruct(&channel->refreshTimer);
  QelTurnAllocationImpl* allocation = channel->allocation.object;
  QelDataBuffer taken;
  QelMutexLock(&allocation->mutex);
  const QelBool outstanding = RequestRecordTake(&channel->channelBindRequest, &taken);
  EraseChannel(allocation, channel);
  if (UsesPermission(channel->state)) ReleaseChannelUse(allocation, &channel->peer.address);
  QelTurnClient client;
  QelSharedPtr_QelTurnClientImplConstructCopy(&client, &allocation->client);
  QelMutexUnlock(&allocation->mutex);
  if (outstanding) AbandonTransaction(client.object, &taken);
  QelSharedPtr_QelTurnClientImplDestruct(&client);
  RequestRecordDestruct(&channel->channelBindRequest);
  QelWeakPtr_QelTurnChannelImplDestruct(&channel->self);
  QelSharedPtr_QelTurnAllocationImplDestruct(&channel->allocation);
  QelAllocatorDeallocate(allocator, channel, sizeof *channel);
}

// Live channels of the allocation, as handles.
void CollectChannels(QelTurnAllocationImpl* allocation, QelVector_QelTurnChannel* channels) {
  QelVector_QelTurnChannelConstructDefault(channels, allocation->allocator);
  QelMutexLock(&allocation->mutex);
  ForEachChannel(allocation, [&](QelTurnChannelRef* entry) {
    QelTurnChannel channel;
    if (QelSharedPtr_QelTurnChannelImplConstructFromWeakPtr(&channel, entry) == nullptr) return;
    if (!QelVector_QelTurnChannelPushBack(channels, &channel)) QelSharedPtr_QelTurnChannelImplDestruct(&channel);
  });
  QelMutexUnlock(&allocation->mutex);
}

void ReleaseChannels(QelVector_QelTurnChannel* channels) {
  for (QelTurnChannel* channel = channels->begin; channel != channels->end; ++channel)
    QelSharedPtr_QelTurnChannelImplDestruct(channel);
  QelVector_QelTurnChannelDestruct(channels);
}

QelTurnChannelImpl* NewChannel(QelTurnAllocationImpl* allocation, const QelTurnAllocation* handle,
                               const QelSocketAddress* peer, void* ownerRecord) {
  QelTurnChannelImpl* channel =
      static_cast<QelTurnChannelImpl*>(QelAllocatorAllocate(allocation->allocator, sizeof(QelTurnChannelImpl)));
  if (channel == nullptr) return nullptr;
  channel->state = QEL_TURNCHANNELSTATE_Idle;
  QelSharedPtr_QelTurnAllocationImplConstructCopy(&channel->allocation, handle);
  channel->number = 0;
  channel->peer = *peer;
  QelTimerConstruct(&channel->refreshTimer, ChannelRefreshTimerExpired, channel,
                    allocation->client.object->timerManager);
  RequestRecordConstruct(&channel->channelBindRequest, allocation->allocator);
  channel->self = QelWeakPtr_QelTurnChannelImpl{};
  channel->ownerRecord = ownerRecord;
  return channel;
}

// Numbers the new channel and enters it in the allocation's table; false
// refuses it. Allocation mutex held.
QelBool Register(QelTurnAllocationImpl* allocation, QelTurnChannel* channel) {
  QelTurnChannelImpl* impl = channel->object;
  if (allocation->state == QEL_TURNALLOCATIONSTATE_Allocated) {
    if (!AddChannelUse(allocation, &impl->peer.address)) return false;
    impl->state = QEL_TURNCHANNELSTATE_Binding;
  }
  if (allocation->state == QEL_TURNALLOCATIONSTATE_Stopping || allocation->state == QEL_TURNALLOCATIONSTATE_Stopped) {
    QEL_TURN_LOG(QEL_LOGLEVEL_Warning, "Cannot create TURN channel when allocation is stopping/stopped");
    return false;
  }
  if (allocation->nextChannelNumber >= kChannelNumberLimit) {
    QEL_TURN_LOG(QEL_LOGLEVEL_Error, "Cannot create TURN channel: next channel ID is 0x%04x, out of valid range",
                 allocation->nextChannelNumber);
    return false;
  }
  impl->number = allocation->nextChannelNumber++;
  if (InsertChannel(allocation, channel)) return true;
  impl->number = 0;
  return false;
}

}  // namespace

namespace qel::turn {

void HandlePendingChannels(QelTurnAllocation* allocation) {
  QelTurnAllocationImpl* impl = allocation->object;
  QelVector_QelTurnChannel channels;
  CollectChannels(impl, &channels);
  for (QelTurnChannel* channel = channels.begin; channel != channels.end; ++channel) {
    ChannelReport report;
    QelStringConstructDefault(&report.realm, impl->allocator);
    QelMutexLock(&impl->mutex);
    QelTurnChannelImpl* pending = channel->object;
    if (pending->state == QEL_TURNCHANNELSTATE_Idle) {
      const QelBool bound = impl->state == QEL_TURNALLOCATIONSTATE_Allocated &&
                            AddChannelUse(impl, &pending->peer.address) &&
                            (pending->state = QEL_TURNCHANNELSTATE_Binding, SendChannelBindRequest(pending));
      if (!bound) CloseChannel(pending, kReasonMiscellaneous, &report);
    }
    QelMutexUnlock(&impl->mutex);
    Report(channel, &report);
  }
  ReleaseChannels(&channels);
}

void StopAllChannels(QelTurnAllocation* allocation, QelUint16 reason) {
  QelTurnAllocationImpl* impl = allocation->object;
  QelVector_QelTurnChannel channels;
  CollectChannels(impl, &channels);
  for (QelTurnChannel* channel = channels.begin; channel != channels.end; ++channel) {
    QelTimerStop(&channel->object->refreshTimer);
    ChannelReport report;
    QelStringConstructDefault(&report.realm, impl->allocator);
    QelDataBuffer taken;
    QelMutexLock(&impl->mutex);
    const QelBool outstanding = RequestRecordTake(&channel->object->channelBindRequest, &taken);
    CloseChannel(channel->object, reason, &report);
    QelTurnClient client;
    QelSharedPtr_QelTurnClientImplConstructCopy(&client, &impl->client);
    QelMutexUnlock(&impl->mutex);
    if (outstanding) AbandonTransaction(client.object, &taken);
    QelSharedPtr_QelTurnClientImplDestruct(&client);
    Report(channel, &report);
  }
  ReleaseChannels(&channels);
}

void ChannelBindResponseReceived(QelTurnChannelImpl* impl, const QelStunMessage* response) {
  QelTurnChannel channel;
  if (QelSharedPtr_QelTurnChannelImplConstructFromWeakPtr(&channel, &impl->self) == nullptr) return;
  QelTurnAllocationImpl* allocation = impl->allocation.object;
  ChannelReport report;
  QelStringConstructDefault(&report.realm, allocation->allocator);
  QelMutexLock(&allocation->mutex);
  if (UsesPermission(impl->state) && RequestRecordAccept(&impl->channelBindRequest, response)) {
    if (!CheckResponseType(response, QEL_STUN_METHOD_CHANNEL_BIND, "a ChannelBind response")) {
      CloseChannel(impl, 0, &report);
    } else if (IsSuccess(response)) {
      const QelStunAttribute* unsupported = nullptr;
      for (const QelStunAttribute* a = response->attributes.begin; a != response->attributes.end && !unsupported; ++a) {
        if (QelStunAttributeIsUnknownComprehensionRequired(a->type)) unsupported = a;
      }
      if (unsupported != nullptr) {
        QEL_TURN_LOG(QEL_LOGLEVEL_Warning,
                     "Received CHANNEL-BIND response included unsupported non-optional attribute 0x%04x",
                     unsupported->type);
        CloseChannel(impl, 0, &report);
      } else {
        QelTimerStart(&impl->refreshTimer, QelTimeFromSeconds(kChannelRefreshSeconds));
        QelTurnClientImpl* client = allocation->client.object;
        QEL_TURN_LOG(QEL_LOGLEVEL_Info, "Successful TURN ChannelBind for %s channel 0x%04x, connected over %s",
                     TransportName(allocation->transport), impl->number,
                     client != nullptr ? QelTransportGetPlugInName(client->baseTransport) : "");
        if (impl->state == QEL_TURNCHANNELSTATE_Binding) {
          impl->state = QEL_TURNCHANNELSTATE_Bound;
          MarkChannelInstalled(allocation, &impl->peer.address);
          report.kind = ChannelReport::Kind::BindCompleted;
          report.success = true;
        }
      }
    } else {
      ErrorResponse error;
      if (!ReadErrorResponse(response, "CHANNEL-BIND", "CHANNEL-BIND", &error)) {
        CloseChannel(impl, 0, &report);
      } else {
        QEL_TURN_LOG(QEL_LOGLEVEL_Info, "Received error response to CHANNEL-BIND: %d %.*s", error.code,
                     static_cast<int>(error.error->reason.length),
                     reinterpret_cast<const char*>(error.error->reason.data));
        switch (HandleGenericResponseErrors(allocation, &impl->channelBindRequest, &error, &report.realm,
                                            &report.hasRealm)) {
          case ErrorDecision::Retry:
            if (!SendChannelBindRequest(impl)) CloseChannel(impl, error.code, &report);
            break;
          case ErrorDecision::CredentialsRequired: report.kind = ChannelReport::Kind::CredentialsRequired; break;
          case ErrorDecision::Failed: CloseChannel(impl, error.code, &report); break;
        }
      }
    }
  }
  QelMutexUnlock(&allocation->mutex);
  Report(&channel, &report);
  QelSharedPtr_QelTurnChannelImplDestruct(&channel);
}

void ChannelBindResponseFailed(QelTurnChannelImpl* impl) {
  QelTurnChannel channel;
  if (QelSharedPtr_QelTurnChannelImplConstructFromWeakPtr(&channel, &impl->self) == nullptr) return;
  QelTurnAllocationImpl* allocation = impl->allocation.object;
  ChannelReport report;
  QelStringConstructDefault(&report.realm, allocation->allocator);
  QelMutexLock(&allocation->mutex);
  if (UsesPermission(impl->state) && impl->channelBindRequest.method != -1) {
    impl->channelBindRequest.method = -1;
    CloseChannel(impl, kReasonTimedOut, &report);
  }
  QelMutexUnlock(&allocation->mutex);
  Report(&channel, &report);
  QelSharedPtr_QelTurnChannelImplDestruct(&channel);
}

}  // namespace qel::turn

QelTurnChannel* QelTurnChannelConstruct(QelTurnChannel* channel, QelTurnAllocation* allocation,
                                        const QelSocketAddress* peer, void* ownerRecord) {
  QelTurnAllocationImpl* impl = allocation->object;
  QelMutexLock(&impl->mutex);
  if (QelTurnChannelRef* existing = FindChannelByPeer(impl, peer)) {
    if (QelSharedPtr_QelTurnChannelImplConstructFromWeakPtr(channel, existing) != nullptr) {
      QelMutexUnlock(&impl->mutex);
      return channel;
    }
    ErasePeerEntry(impl, peer, nullptr);
  }
  if (impl->transport != QEL_TURN_TRANSPORT_UDP) {
    QEL_TURN_LOG(QEL_LOGLEVEL_Warning, "TURN/TCP must use connections, not channels");
    QelMutexUnlock(&impl->mutex);
    return nullptr;
  }
  if (impl->client.object == nullptr) {
    QEL_TURN_LOG(QEL_LOGLEVEL_Warning, "Cannot create TURN channel when allocation is stopping/stopped");
    QelMutexUnlock(&impl->mutex);
    return nullptr;
  }
  QelTurnChannelImpl* record = NewChannel(impl, allocation, peer, ownerRecord);
  if (record == nullptr ||
      QelSharedPtr_QelTurnChannelImplConstruct(channel, record, DestroyChannel, impl->allocator) == nullptr) {
    QelMutexUnlock(&impl->mutex);
    if (record != nullptr) DestroyChannel(record, impl->allocator);
    return nullptr;
  }
  QelWeakPtr_QelTurnChannelImplConstructFromSharedPtr(&record->self, channel);
  QelBool accepted = Register(impl, channel);
  accepted = accepted && (record->state != QEL_TURNCHANNELSTATE_Binding || SendChannelBindRequest(record));
  QelMutexUnlock(&impl->mutex);
  if (!accepted) {
    // The destructor gives back the number and the permission use.
    QelSharedPtr_QelTurnChannelImplDestruct(channel);
    return nullptr;
  }
  return channel;
}

QelBool QelTurnChannelSendMsg(QelTurnChannel* channel, const QelTransportBuffer* buffers, QelSizeT count) {
  QelTurnChannelImpl* impl = channel->object;
  QelTurnAllocationImpl* allocation = impl->allocation.object;
  qel::MutexLock lock(&allocation->mutex);
  if (impl->state == QEL_TURNCHANNELSTATE_Closed) {
    QEL_TURN_LOG(QEL_LOGLEVEL_Info, "Not sending data on stopped TURN channel");
    return false;
  }
  QelSizeT total = 0;
  for (QelSizeT i = 0; i < count; ++i) total += buffers[i].length;
  if (total > QEL_TURN_MAX_CHANNEL_DATA_LENGTH) {
    QEL_TURN_LOG(
        QEL_LOGLEVEL_Error,
        "Unable to send message on turn channel 0x%04x: length %zu is greater than maximum TURN channel length %u",
        impl->number, total, static_cast<unsigned>(QEL_TURN_MAX_CHANNEL_DATA_LENGTH));
    return false;
  }
  QelTurnClientImpl* client = allocation->client.object;
  if (client == nullptr || allocation->transportConnection == nullptr) return false;
  QelUint8 header[QEL_TURN_CHANNEL_DATA_HEADER_SIZE];
  QelTurnChannelDataWriteHeader(header, impl->number, static_cast<QelUint16>(total));
  QelTransportBuffer local[kLocalPieces];
  const QelSizeT pieceCount = count + 1;
  const QelSizeT bytes = pieceCount * sizeof(QelTransportBuffer);
  QelTransportBuffer* pieces =
      pieceCount <= kLocalPieces ? local
                                 : static_cast<QelTransportBuffer*>(QelAllocatorAllocate(allocation->allocator, bytes));
  if (pieces == nullptr) return false;
  pieces[0] = {header, sizeof header};
  for (QelSizeT i = 0; i < count; ++i) pieces[i + 1] = buffers[i];
  const QelBool sent =
      QelStunEndpointSendDataMsg(&client->endpoint, pieces, pieceCount, allocation->transportConnection);
  if (pieces != local) QelAllocatorDeallocate(allocation->allocator, pieces, bytes);
  return sent;
}

void QelTurnChannelClose(QelTurnChannel* channel) {
  QelTurnChannelImpl* impl = channel->object;
  QelTurnAllocationImpl* allocation = impl->allocation.object;
  QelDataBuffer taken;
  QelMutexLock(&allocation->mutex);
  if (UsesPermission(impl->state)) ReleaseChannelUse(allocation, &impl->peer.address);
  impl->state = QEL_TURNCHANNELSTATE_Closed;
  const QelBool outstanding = RequestRecordTake(&impl->channelBindRequest, &taken);
  EraseChannel(allocation, impl);
  QelTurnClient client;
  QelSharedPtr_QelTurnClientImplConstructCopy(&client, &allocation->client);
  QelMutexUnlock(&allocation->mutex);
  if (outstanding) AbandonTransaction(client.object, &taken);
  QelSharedPtr_QelTurnClientImplDestruct(&client);
  QelTimerStop(&impl->refreshTimer);
}

QelTurnChannelState QelTurnChannelGetState(QelTurnChannel* channel) {
  qel::MutexLock lock(&channel->object->allocation.object->mutex);
  return channel->object->state;
}

QelUint16 QelTurnChannelGetNumber(QelTurnChannel* channel) {
  qel::MutexLock lock(&channel->object->allocation.object->mutex);
  return channel->object->number;
}

QelBool QelTurnChannelGetPeerAddress(QelTurnChannel* channel, QelSocketAddress* peer) {
  *peer = channel->object->peer;  // fixed at construction
  return true;
}

void* QelTurnChannelGetOwner(QelTurnChannel* channel) {
  qel::MutexLock lock(&channel->object->allocation.object->mutex);
  return channel->object->ownerRecord;
}

#include "MediaSession/QelClientMediaSessionCore.h"

#include "Client/ResourceManager/QelResourceManagerEncoderPacing.h"
#include "MediaSession/Private/QelClientMediaSessionInternal.h"
#include "MediaSession/QelClientModule.h"
#include "Os/QelElementTraits.h"
#include "Os/QelListDefine.h"
#include "Os/QelLog.h"

template <>
struct qel::ElementTraits<QelClientMediaSessionCachedDecoder>
    : qel::PlainElementTraits<QelClientMediaSessionCachedDecoder> {};
QEL_LIST_DEFINE(QelClientMediaSessionCachedDecoder)

namespace {

constexpr QelTime kMediaSessionReceiveRateWindow = 1000000000;  // 1 s
constexpr QelTime kMediaSessionAvpfMinInterval = 100000000;     // 100 ms

// How far construction got; undone from the last step back.
enum class MediaSessionBuilt : int {
  Nothing = 0,
  Ice,
  SendPools,
  BandwidthManager,
  SourceLocks,
  LocalIds,
  RemoteIds,
  LocalSsrcs,
  RemoteSsrcs,
  ParticipantId,
  DisplayName,
  Aba,
  ReceiveRate,
  Connections,
  Startup,
  ConnectionsLock,
  Listeners,
  ResourceManager,
  Guard,
  UnknownSources,
  LocalRanker,
  Everything,
};

void MediaSessionUnbuild(QelClientMediaSession* session, MediaSessionBuilt built) {
  switch (built) {
    case MediaSessionBuilt::Everything:
      QelClientMediaSessionRelayDestruct(&session->relay);
      QelEnergyRankerDestruct(&session->remoteEnergyRanker);
      [[fallthrough]];
    case MediaSessionBuilt::LocalRanker: QelEnergyRankerDestruct(&session->localEnergyRanker); [[fallthrough]];
    case MediaSessionBuilt::UnknownSources:
      QelClientMediaSessionUnknownSourcesDestruct(&session->unknownSources);
      [[fallthrough]];
    case MediaSessionBuilt::Guard: QelUsageGuardDestruct(&session->guard); [[fallthrough]];
    case MediaSessionBuilt::ResourceManager: QelResourceManagerDestruct(&session->resourceManager); [[fallthrough]];
    case MediaSessionBuilt::Listeners: QelClientMediaSessionListenersDestruct(&session->listeners); [[fallthrough]];
    case MediaSessionBuilt::ConnectionsLock: QelMutexDestruct(&session->connectionsLock); [[fallthrough]];
    case MediaSessionBuilt::Startup: QelClientMediaSessionStartupStateDestruct(&session->startup); [[fallthrough]];
    case MediaSessionBuilt::Connections:
      QelVector_QelMediaConnectionEntryDestruct(&session->connections);
      [[fallthrough]];
    case MediaSessionBuilt::ReceiveRate: QelRateTrackerDestruct(&session->receiveRate); [[fallthrough]];
    case MediaSessionBuilt::Aba:
      QelAbaDestruct(&session->aba);
      QelTimerDestruct(&session->reallocationTimer);
      [[fallthrough]];
    case MediaSessionBuilt::DisplayName: QelStringDestruct(&session->displayName); [[fallthrough]];
    case MediaSessionBuilt::ParticipantId:
      QelStringDestruct(&session->participantId);
      QelList_QelClientMediaSessionCachedDecoderDestruct(&session->decoderCache);
      [[fallthrough]];
    case MediaSessionBuilt::RemoteSsrcs:
      QelUnordered_QelUint__QelClientReceiverPtrDestruct(&session->remoteSsrcs);
      [[fallthrough]];
    case MediaSessionBuilt::LocalSsrcs:
      QelUnordered_QelUint__QelClientSenderPtrDestruct(&session->localSsrcs);
      [[fallthrough]];
    case MediaSessionBuilt::RemoteIds:
      QelUnordered_QelString__QelClientReceiverPtrDestruct(&session->remoteSourceIds);
      [[fallthrough]];
    case MediaSessionBuilt::LocalIds:
      QelUnordered_QelString__QelClientSenderPtrDestruct(&session->localSourceIds);
      [[fallthrough]];
    case MediaSessionBuilt::SourceLocks:
      QelMutexDestruct(&session->remoteSourcesLock);
      QelMutexDestruct(&session->localSourcesLock);
      [[fallthrough]];
    case MediaSessionBuilt::BandwidthManager: QelBandwidthManagerDestruct(&session->bandwidthManager); [[fallthrough]];
    case MediaSessionBuilt::SendPools: qel::client::MediaSessionDestructSendPools(session); [[fallthrough]];
    case MediaSessionBuilt::Ice:
      session->connectionOptions = QelRtpSessionOptions{};
      if (session->usesIce) QelIceMultimediaSessionRelease(&session->iceSession);
      [[fallthrough]];
    case MediaSessionBuilt::Nothing: break;
  }
}

void MediaSessionReallocationTick(QelTimer* timer, void* data) {
  QelClientMediaSessionReallocateBandwidth(static_cast<QelClientMediaSession*>(data));
  QelTimerStart(timer, QEL_CLIENTMEDIASESSION_REALLOCATION_PERIOD);
}

// The resource manager's events go to owner slots 13 to 16; the settings a
// solve chose also go to the encoder, once the owner has seen them.
void MediaSessionForwardEncoderConfig(QelResourceManager*, void* context, QelUint sourceTag,
                                      const QelResourceManagerEncoderSettings* settings, void* encoder) {
  auto* session = static_cast<QelClientMediaSession*>(context);
  if (session->callbacks.encoderConfig != nullptr) {
    session->callbacks.encoderConfig(session, session->callbacks.encoderConfigUserData, sourceTag, settings, encoder);
  }
  if (encoder != nullptr) {
    QelResourceManagerDeliverEncoderSettings(static_cast<QelCodecPlugInInstance*>(encoder), settings);
  }
}
void MediaSessionForwardUpdate(QelResourceManager*, void* context) {
  auto* session = static_cast<QelClientMediaSession*>(context);
  if (session->callbacks.resourceUpdate != nullptr) {
    session->callbacks.resourceUpdate(session, session->callbacks.resourceUpdateUserData);
  }
}
void MediaSessionForwardSinkConfig(QelResourceManager*, void* context, const QelVideoSinkConfiguration* configuration) {
  auto* session = static_cast<QelClientMediaSession*>(context);
  if (session->callbacks.sinkConfig != nullptr) {
    session->callbacks.sinkConfig(session, session->callbacks.sinkConfigUserData, configuration);
  }
}
void MediaSessionForwardSinkCount(QelResourceManager*, void* context, QelUint count) {
  auto* session = static_cast<QelClientMediaSession*>(context);
  if (session->callbacks.sinkCount != nullptr) {
    session->callbacks.sinkCount(session, session->callbacks.sinkCountUserData, count);
  }
}

bool MediaSessionBuildIce(QelClientMediaSession* session, const char* stunServer, QelTimerManager* timerManager,
                          QelAllocator* allocator) {
  if (!QelIceMultimediaSessionConstruct(&session->iceSession, timerManager, allocator)) return false;
  if (stunServer != nullptr && !QelIceMultimediaSessionSetStunServer(session->iceSession.object, stunServer, 0)) {
    QEL_CLIENT_LOG(QEL_CLIENTLOG_Client, QEL_LOGLEVEL_Error, "Bad stun server name");
    QelIceMultimediaSessionRelease(&session->iceSession);
    return false;
  }
  qel::MutexLock lock(&session->iceSession.object->lock);
  QelIceMultimediaSessionSetOfferer(session->iceSession.object, true);
  return true;
}

void MediaSessionFillConnectionOptions(QelClientMediaSession* session, QelSrtpFactory* srtpFactory,
                                       QelTimerManager* timerManager, QelAllocator* allocator) {
  QelRtpSessionOptions& options = session->connectionOptions;
  options = QelRtpSessionOptions{};
  options.rtcpVersion = 1;
  options.dataArrived = qel::client::MediaSessionOnDataArrived;
  options.rtpReceived = qel::client::MediaSessionOnRtp;
  options.rtcpSubpacketReceived = qel::client::MediaSessionOnRtcp;
  options.error = qel::client::MediaSessionOnTransportStatus;
  options.addressState = qel::client::MediaSessionOnAddressState;
  options.connected = qel::client::MediaSessionOnConnected;
  options.timerManager = timerManager;
  options.avpfMinInterval = kMediaSessionAvpfMinInterval;
  options.reducedSize = false;  // reduced-size RTCP is not negotiated: every packet is a full compound
  options.srtpFactory = srtpFactory;
  options.allocator = allocator;
}

}  // namespace

QelClientMediaSession* QelClientMediaSessionConstruct(QelClientMediaSession* session, const char* participantId,
                                                      const char* displayName, QelBool useIce, const char* stunServer,
                                                      QelCodecRegistry* codecRegistry, QelSrtpFactory* srtpFactory,
                                                      QelTimerManager* timerManager, QelBool rmEnabled,
                                                      const QelResourceManagerConfig* rmConfig,
                                                      const QelResourceManagerConstraints* rmConstraints,
                                                      QelAllocator* allocator, void* userData) {
  session->allocator = allocator;
  session->usesIce = useIce;
  session->iceSession = QelSharedPtr_QelIceMultimediaSession{};
  MediaSessionBuilt built = MediaSessionBuilt::Nothing;
  const auto fail = [&]() -> QelClientMediaSession* {
    MediaSessionUnbuild(session, built);
    return nullptr;
  };
  if (useIce && !MediaSessionBuildIce(session, stunServer, timerManager, allocator)) return nullptr;
  built = MediaSessionBuilt::Ice;
  MediaSessionFillConnectionOptions(session, srtpFactory, timerManager, allocator);
  // Built before the shapers and undone after them: their packets hold blocks of the pools.
  if (!qel::client::MediaSessionConstructSendPools(session, allocator)) return fail();
  built = MediaSessionBuilt::SendPools;

  QelRateShaperConfig shaperConfigs[QEL_BANDWIDTHMANAGER_CATEGORIES];
  qel::client::MediaSessionFillShaperConfigs(shaperConfigs);
  if (QelBandwidthManagerConstruct(&session->bandwidthManager, allocator, timerManager, session,
                                   qel::client::MediaSessionSendShapedPacket, qel::client::MediaSessionDropShapedPacket,
                                   shaperConfigs) == nullptr) {
    return fail();
  }
  built = MediaSessionBuilt::BandwidthManager;
  QelBandwidthManagerSetShaperName(&session->bandwidthManager, "Int-Video", 1);
  QelBandwidthManagerSetShaperName(&session->bandwidthManager, "Non-int Video", 2);

  if (QelMutexConstruct(&session->localSourcesLock) == nullptr) return fail();
  if (QelMutexConstruct(&session->remoteSourcesLock) == nullptr) {
    QelMutexDestruct(&session->localSourcesLock);
    return fail();
  }
  built = MediaSessionBuilt::SourceLocks;
  if (QelUnordered_QelString__QelClientSenderPtrConstruct(&session->localSourceIds, QelStringHash, 1, allocator,
                                                          allocator) == nullptr) {
    return fail();
  }
  built = MediaSessionBuilt::LocalIds;
  if (QelUnordered_QelString__QelClientReceiverPtrConstruct(&session->remoteSourceIds, QelStringHash, 1, allocator,
                                                            allocator) == nullptr) {
    return fail();
  }
  built = MediaSessionBuilt::RemoteIds;
  if (QelUnordered_QelUint__QelClientSenderPtrConstruct(&session->localSsrcs, QelClientMediaSessionSsrcHash, 1,
                                                        allocator, allocator) == nullptr) {
    return fail();
  }
  built = MediaSessionBuilt::LocalSsrcs;
  if (QelUnordered_QelUint__QelClientReceiverPtrConstruct(&session->remoteSsrcs, QelClientMediaSessionSsrcHash, 1,
                                                          allocator, allocator) == nullptr) {
    return fail();
  }
  built = MediaSessionBuilt::RemoteSsrcs;
  QelList_QelClientMediaSessionCachedDecoderConstruct(&session->decoderCache, allocator);
  session->decoderCacheLimit = 0;
  session->cachedDecoderCount = 0;
  session->decoderExpiry = QEL_CLIENTMEDIASESSION_DECODER_EXPIRY;

  if (QelStringConstructCStr(&session->participantId, participantId, allocator) == nullptr) {
    QelList_QelClientMediaSessionCachedDecoderDestruct(&session->decoderCache);
    return fail();
  }
  built = MediaSessionBuilt::ParticipantId;
  if (QelStringConstructCStr(&session->displayName, displayName, allocator) == nullptr) return fail();
  built = MediaSessionBuilt::DisplayName;

  QelTimerConstruct(&session->reallocationTimer, MediaSessionReallocationTick, session, timerManager);
  if (QelAbaConstruct(&session->aba, qel::client::MediaSessionSendAbaFeedbackCallback, "session", session, allocator) ==
      nullptr) {
    QelTimerDestruct(&session->reallocationTimer);
    return fail();
  }
  built = MediaSessionBuilt::Aba;
  if (QelRateTrackerConstruct(&session->receiveRate, kMediaSessionReceiveRateWindow, allocator) == nullptr) {
    return fail();
  }
  built = MediaSessionBuilt::ReceiveRate;

  for (QelMediaConnectionPrecedence& precedence : session->precedence) {
    QelMediaConnectionPrecedenceConstructDefault(&precedence);
  }
  QelVector_QelMediaConnectionEntryConstructDefault(&session->connections, allocator);
  built = MediaSessionBuilt::Connections;
  if (QelClientMediaSessionStartupStateConstruct(&session->startup, allocator) == nullptr) return fail();
  built = MediaSessionBuilt::Startup;
  if (QelMutexConstruct(&session->connectionsLock) == nullptr) return fail();
  built = MediaSessionBuilt::ConnectionsLock;
  if (QelClientMediaSessionListenersConstruct(&session->listeners, allocator) == nullptr) return fail();
  built = MediaSessionBuilt::Listeners;

  if (QelResourceManagerConstruct(&session->resourceManager, rmEnabled, rmConfig, rmConstraints, allocator) ==
      nullptr) {
    return fail();
  }
  built = MediaSessionBuilt::ResourceManager;
  if (QelUsageGuardConstruct(&session->guard, QEL_USAGEGUARD_REMOVE_UNUSED, allocator) == nullptr) return fail();
  built = MediaSessionBuilt::Guard;
  if (QelClientMediaSessionUnknownSourcesConstruct(&session->unknownSources) == nullptr) return fail();
  built = MediaSessionBuilt::UnknownSources;
  if (QelEnergyRankerConstruct(&session->localEnergyRanker, allocator) == nullptr) return fail();
  built = MediaSessionBuilt::LocalRanker;
  if (QelEnergyRankerConstruct(&session->remoteEnergyRanker, allocator) == nullptr) return fail();
  QelClientMediaSessionRelayConstruct(&session->relay, allocator);

  QelBandwidthReallocationHistoryConstruct(&session->history);
  const QelResourceManagerCallbacks forwarders = {
      MediaSessionForwardEncoderConfig, session, MediaSessionForwardUpdate,    session,
      MediaSessionForwardSinkConfig,    session, MediaSessionForwardSinkCount, session,
  };
  QelResourceManagerSetCallbacks(&session->resourceManager, &forwarders);
  QelResourceManagerSetSession(&session->resourceManager, session);
  QelResourceManagerSetSessionFunctions(&session->resourceManager, QelClientMediaSessionResourceHost());
  session->codecRegistry = codecRegistry;
  session->srtpFactory = srtpFactory;
  session->timerManager = timerManager;
  session->userData = userData;
  session->callbacks = QelClientMediaSessionCallbacks{};
  session->nonInteractiveDelayMemory = 0;
  session->maxSendBandwidth = QEL_CLIENTMEDIASESSION_DEFAULT_BANDWIDTH;
  session->ownerBandwidth = QEL_CLIENTMEDIASESSION_DEFAULT_BANDWIDTH;
  session->remoteMaxBandwidth = QEL_CLIENTMEDIASESSION_DEFAULT_BANDWIDTH;
  session->receiveBufferMinimum = QEL_CLIENTMEDIASESSION_SOCKET_BUFFER_MINIMUM;
  session->sendBufferMinimum = QEL_CLIENTMEDIASESSION_SOCKET_BUFFER_MINIMUM;
  for (QelUint& target : session->targetBitRate) target = 0;
  session->abaFeedbackForm = 1;
  session->destroying = false;
  return session;
}

void QelClientMediaSessionStop(QelClientMediaSession* session) {
  QelUsageGuardStop(&session->guard);
  QelTimerStop(&session->reallocationTimer);
  qel::client::MediaSessionStopConnections(session);
  QelClientMediaSessionUnregisterAllLocalSources(session);
  QelClientMediaSessionUnregisterAllRemoteSources(session);
  QelBandwidthManagerSetClosing(&session->bandwidthManager, true);
  // Packets still queued go back through the drop callback, which frees them.
  for (QelUint category = 0; category < QEL_BANDWIDTHMANAGER_CATEGORIES; ++category) {
    QelBandwidthManagerStop(&session->bandwidthManager, category);
    QelBandwidthManagerFlush(&session->bandwidthManager, category);
  }
}

void QelClientMediaSessionDestruct(QelClientMediaSession* session) {
  session->destroying = true;
  QelClientMediaSessionStop(session);
  QelResourceManagerStop(&session->resourceManager);
  {
    // Connections hold the session as their owner until they go.
    qel::MutexLock lock(&session->connectionsLock);
    QelVector_QelMediaConnectionEntryClear(&session->connections);
  }
  MediaSessionUnbuild(session, MediaSessionBuilt::Everything);
}

QelUint QelClientMediaSessionGetTargetBitRate(QelClientMediaSession* session, QelUint category) {
  if (category >= QEL_BANDWIDTHMANAGER_CATEGORIES) return 0;
  qel::MutexLock lock(&session->localSourcesLock);
  return session->targetBitRate[category];
}

void QelClientMediaSessionSetAbaFeedbackForm(QelClientMediaSession* session, QelUint form) {
  __atomic_store_n(&session->abaFeedbackForm, form, __ATOMIC_RELAXED);
}

QelUint QelClientMediaSessionGetOwnerBandwidth(QelClientMediaSession* session) {
  return __atomic_load_n(&session->ownerBandwidth, __ATOMIC_RELAXED);
}

void QelClientMediaSessionSetOwnerBandwidth(QelClientMediaSession* session, QelUint bps) {
  __atomic_store_n(&session->ownerBandwidth, bps, __ATOMIC_RELAXED);
}

QelResourceManager* QelClientMediaSessionGetResourceManager(QelClientMediaSession* session) {
  return &session->resourceManager;
}

QelClientMediaSessionListeners* QelClientMediaSessionGetListeners(QelClientMediaSession* session) {
  return &session->listeners;
}

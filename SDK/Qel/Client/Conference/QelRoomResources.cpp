// The room's side of its session's resource manager: the manager runs while
// the room does, its decisions go to the hooks the public room sets, and the
// renderers' sink limits and the measurements pass straight through.
#include "Client/Conference/Private/QelRoomInternal.h"
#include "Client/ResourceManager/QelResourceManagerSolve.h"
#include "Client/ResourceManager/QelResourceManagerSources.h"

namespace {

QelResourceManager* RoomResourcesManager(const QelRoom* room) {
  QelClientMediaSession* session = QelRoomGetMediaSession(room);
  return session != nullptr ? QelClientMediaSessionGetResourceManager(session) : nullptr;
}

// Reads the hook under the lock and calls it outside, with the room held so
// that nothing is handed on once the room is going or terminated.
template <class Hook, class... Args>
void RoomResourcesRaise(void* data, Hook QelRoomResourceHooks::*hook, void* QelRoomResourceHooks::*hookData,
                        Args... args) {
  auto* room = static_cast<QelRoomImpl*>(data);
  QelMutexLock(&room->lock);
  const Hook callback = room->resourceHooks.*hook;
  void* callbackData = room->resourceHooks.*hookData;
  QelMutexUnlock(&room->lock);
  if (callback == nullptr) return;
  QelRoom held;
  if (!QelRoomHold(room, &held)) return;
  callback(&held, callbackData, args...);
  QelRoomUnhold(room, &held);
}

void RoomResourcesEncoderConfig(QelClientMediaSession*, void* data, QelUint sourceTag,
                                const QelResourceManagerEncoderSettings* settings, void* encoder) {
  RoomResourcesRaise(data, &QelRoomResourceHooks::encoderConfig, &QelRoomResourceHooks::encoderConfigData, sourceTag,
                     settings, encoder);
}

void RoomResourcesSinkConfig(QelClientMediaSession*, void* data, const QelVideoSinkConfiguration* configuration) {
  RoomResourcesRaise(data, &QelRoomResourceHooks::sinkConfig, &QelRoomResourceHooks::sinkConfigData, configuration);
}

void RoomResourcesSinkCount(QelClientMediaSession*, void* data, QelUint count) {
  RoomResourcesRaise(data, &QelRoomResourceHooks::sinkCount, &QelRoomResourceHooks::sinkCountData, count);
}

void RoomResourcesUpdate(QelClientMediaSession*, void* data) {
  RoomResourcesRaise(data, &QelRoomResourceHooks::resourceUpdate, &QelRoomResourceHooks::resourceUpdateData);
}

template <class Hook>
void RoomResourcesSetHook(const QelRoom* room, Hook QelRoomResourceHooks::*hook, void* QelRoomResourceHooks::*hookData,
                          Hook callback, void* data) {
  QelRoomImpl* r = room->object;
  QelMutexLock(&r->lock);
  r->resourceHooks.*hook = callback;
  r->resourceHooks.*hookData = data;
  QelMutexUnlock(&r->lock);
}

}  // namespace

QelBool QelRoomImplStartResources(QelRoomImpl* room) {
  QelClientMediaSessionCallbacks* callbacks = &room->session.callbacks;
  callbacks->encoderConfig = RoomResourcesEncoderConfig;
  callbacks->encoderConfigUserData = room;
  callbacks->sinkConfig = RoomResourcesSinkConfig;
  callbacks->sinkConfigUserData = room;
  callbacks->sinkCount = RoomResourcesSinkCount;
  callbacks->sinkCountUserData = room;
  callbacks->resourceUpdate = RoomResourcesUpdate;
  callbacks->resourceUpdateUserData = room;
  return QelResourceManagerStart(QelClientMediaSessionGetResourceManager(&room->session));
}

void QelRoomImplApplyConferenceProperties(QelRoomImpl* room) {
  if (!room->hasSession) return;
  QelVector_QelSessionProperty properties;
  QelVector_QelSessionPropertyConstructDefault(&properties, room->allocator);
  if (room->signaling->functions->getConferenceProperties(room->signaling, &properties)) {
    // Conference servers of the newer generation share their receive bit
    // rate among the decoders too.
    QelBool newer = false;
    for (const QelSessionProperty* p = properties.begin; p != properties.end; ++p) {
      newer = newer || (QelStringEqualCStr(&p->name, "ZoketTechnology") && QelStringEqualCStr(&p->value, "2.0"));
    }
    QelResourceManagerSetBitrateConstraintEnabled(QelClientMediaSessionGetResourceManager(&room->session), newer);
  }
  QelVector_QelSessionPropertyDestruct(&properties);
}

namespace {

// The manager refuses while it is disabled; the source then runs without
// its constraints, as it would without a manager.
void RoomResourcesSourceConstraints(QelRoomImpl* room, const QelLocalSource* source, QelInt change) {
  if (!room->hasSession) return;
  QelResourceManager* manager = QelClientMediaSessionGetResourceManager(&room->session);
  QelVideoSourceConstraints constraints;
  if (QelVideoSourceConstraintsConstruct(&constraints, room->allocator) == nullptr) return;
  if (QelLocalSourceGetVideoConstraints(source, &constraints)) {
    if (change > 0) {
      QelResourceManagerLocalSource managed;
      if (QelResourceManagerLocalSourceConstruct(&managed, &constraints.sourceId,
                                                 QelLocalSourceGetPrimarySsrc(source)) != nullptr) {
        QelResourceManagerAddVideoSourceConstraints(manager, &constraints, &managed);
        QelResourceManagerLocalSourceDestruct(&managed);
      }
    } else if (change < 0) {
      QelResourceManagerRemoveVideoSourceConstraints(manager, &constraints.sourceId);
    } else {
      QelResourceManagerUpdateVideoSourceConstraints(manager, &constraints, &constraints.sourceId);
    }
  }
  QelVideoSourceConstraintsDestruct(&constraints);
}

}  // namespace

void QelRoomImplSourceStarted(QelRoomImpl* room, const QelLocalSource* source) {
  RoomResourcesSourceConstraints(room, source, 1);
}

void QelRoomImplSourceStopped(QelRoomImpl* room, const QelLocalSource* source) {
  RoomResourcesSourceConstraints(room, source, -1);
}

void QelRoomImplSourceChanged(QelRoomImpl* room, const QelLocalSource* source) {
  RoomResourcesSourceConstraints(room, source, 0);
}

void QelRoomSetEncoderConfigHook(const QelRoom* room, QelRoomEncoderConfigHook hook, void* data) {
  RoomResourcesSetHook(room, &QelRoomResourceHooks::encoderConfig, &QelRoomResourceHooks::encoderConfigData, hook,
                       data);
}

void QelRoomSetSinkConfigHook(const QelRoom* room, QelRoomSinkConfigHook hook, void* data) {
  RoomResourcesSetHook(room, &QelRoomResourceHooks::sinkConfig, &QelRoomResourceHooks::sinkConfigData, hook, data);
}

void QelRoomSetSinkCountHook(const QelRoom* room, QelRoomSinkCountHook hook, void* data) {
  RoomResourcesSetHook(room, &QelRoomResourceHooks::sinkCount, &QelRoomResourceHooks::sinkCountData, hook, data);
}

void QelRoomSetResourceUpdateHook(const QelRoom* room, QelRoomResourceUpdateHook hook, void* data) {
  RoomResourcesSetHook(room, &QelRoomResourceHooks::resourceUpdate, &QelRoomResourceHooks::resourceUpdateData, hook,
                       data);
}

QelBool QelRoomSetMaxSinkCount(const QelRoom* room, QelUint count) {
  QelResourceManager* manager = RoomResourcesManager(room);
  return manager != nullptr && QelResourceManagerSetMaxSinkCount(manager, count);
}

QelBool QelRoomClearMaxSinkCount(const QelRoom* room) {
  QelResourceManager* manager = RoomResourcesManager(room);
  return manager != nullptr && QelResourceManagerClearMaxSinkCount(manager);
}

QelBool QelRoomUpdateVideoSinkConstraints(const QelRoom* room, const QelVideoSinkConstraints* sink) {
  QelResourceManager* manager = RoomResourcesManager(room);
  return manager != nullptr && QelResourceManagerUpdateVideoSinkConstraints(manager, sink);
}

QelBool QelRoomRemoveVideoSinkConstraints(const QelRoom* room, const QelVideoSinkKey* key) {
  QelResourceManager* manager = RoomResourcesManager(room);
  return manager != nullptr && QelResourceManagerRemoveVideoSinkConstraints(manager, key);
}

QelBool QelRoomProcessVideoSinkConstraints(const QelRoom* room) {
  QelResourceManager* manager = RoomResourcesManager(room);
  return manager != nullptr && QelResourceManagerProcessVideoSinkConstraintsAfterRenderingUpdate(manager);
}

QelUint QelRoomGetAverageCpuUsage(const QelRoom* room) {
  QelResourceManager* manager = RoomResourcesManager(room);
  return manager != nullptr ? QelResourceManagerGetAverageCpuUsage(manager) : 0;
}

QelUint64 QelRoomGetEncodePixelRateCapacity(const QelRoom* room) {
  QelResourceManager* manager = RoomResourcesManager(room);
  return manager != nullptr ? QelResourceManagerGetPixelRateCapacity(manager, true) : 0;
}

QelUint64 QelRoomGetDecodePixelRateCapacity(const QelRoom* room) {
  QelResourceManager* manager = RoomResourcesManager(room);
  return manager != nullptr ? QelResourceManagerGetPixelRateCapacity(manager, false) : 0;
}

namespace {

QelUint64 RoomResourcesComputed(const QelRoom* room, QelBool encode, QelBool fromCpu) {
  QelResourceManager* manager = RoomResourcesManager(room);
  return manager != nullptr ? QelResourceManagerComputePixelRateCapacity(manager, encode, fromCpu) : 0;
}

}  // namespace

QelUint64 QelRoomGetEncodeCpuPixelRate(const QelRoom* room) { return RoomResourcesComputed(room, true, true); }
QelUint64 QelRoomGetEncodeBitRatePixelRate(const QelRoom* room) { return RoomResourcesComputed(room, true, false); }
QelUint64 QelRoomGetDecodeCpuPixelRate(const QelRoom* room) { return RoomResourcesComputed(room, false, true); }
QelUint64 QelRoomGetDecodeBitRatePixelRate(const QelRoom* room) { return RoomResourcesComputed(room, false, false); }

QelBool QelRoomGetConnectionStatistics(const QelRoom* room, QelVector_QelMediaConnectionStatistics* statistics) {
  QelClientMediaSession* session = QelRoomGetMediaSession(room);
  return session != nullptr && QelClientMediaSessionGetConnectionStatistics(session, statistics);
}

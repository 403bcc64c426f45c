// The room's properties, favourite mark and deletion: requests to the
// engine room and their answers.
#include "Api/Private/ZoketRoomImpl.h"
#include "Api/ZoketClient.h"
#include "Client/Model/QelRoomProperties.h"
#include "Os/QelLog.h"

namespace {

QelInt ZoketRoomPropertyRequestsCategory() { return ZoketClientGetLogCategory(); }

template <class Report>
void ZoketRoomPropertyRequestsWithRoom(const QelRoom* engineRoom, Report&& report) {
  ZoketRoom room{};
  if (!ZoketRoomFromEngine(engineRoom, &room)) return;
  report(&room, room.object);
  ZoketRoomDestruct(&room);
}

constexpr const char* kZoketRoomPropertyRequestsGetNames[] = {"OK", "NoResponse", "Unauthorized", "MiscLocalError",
                                                              "MiscRemoteError"};
constexpr const char* kZoketRoomPropertyRequestsSetNames[] = {
    "OK", "NoResponse", "Conflict", "Unauthorized", "NotAcceptable", "NotAllowed", "MiscLocalError", "MiscRemoteError"};
constexpr const char* kZoketRoomPropertyRequestsDeleteNames[] = {"OK", "NoResponse", "Unauthorized", "OutOfResources",
                                                                 "MiscError"};

void ZoketRoomPropertyRequestsGot(const QelRoom* engineRoom, const QelRoomProperties* properties,
                                  QelRoomGetPropertiesResult value, void*) {
  ZoketRoomPropertyRequestsWithRoom(engineRoom, [&](const ZoketRoom* handle, ZoketRoomImpl* room) {
    const ZoketRoomGetPropertiesResult result =
        value >= 0 && value <= 4 ? value : ZOKET_ROOMGETPROPERTIESRESULT_MiscLocalError;
    QEL_LOG(QEL_LOGLEVEL_Info, ZoketRoomPropertyRequestsCategory(),
            "ZoketRoomQelRoomGetPropertiesResultCallback %p %s ZOKET_ROOMGETPROPERTIESRESULT_%s",
            static_cast<void*>(room), ZoketRoomIdText(room), kZoketRoomPropertyRequestsGetNames[result]);
    ZoketRoomOnGetRoomPropertiesResult onResult =
        ZoketRoomTakeCallback(room, &ZoketRoomImpl::onGetRoomPropertiesResult);
    if (onResult == nullptr) return;
    // A failed answer carries no properties: the application hears it with
    // an empty record rather than not at all.
    ZoketRoomProperties converted{};
    const QelBool made =
        properties != nullptr
            ? ZoketRoomPropertiesConstructFromQelRoomProperties(&converted, properties, room->allocator) != nullptr
            : result != ZOKET_ROOMGETPROPERTIESRESULT_OK &&
                  ZoketRoomPropertiesConstructDefault(&converted, room->allocator) != nullptr;
    if (!made) return;
    onResult(handle, result, &converted);
    ZoketRoomPropertiesDestruct(&converted);
  });
}

void ZoketRoomPropertyRequestsSet(const QelRoom* engineRoom, QelRoomSetPropertiesResult value, void*) {
  ZoketRoomPropertyRequestsWithRoom(engineRoom, [&](const ZoketRoom* handle, ZoketRoomImpl* room) {
    const ZoketRoomSetPropertiesResult result =
        value >= 0 && value <= 7 ? value : ZOKET_ROOMSETPROPERTIESRESULT_MiscLocalError;
    QEL_LOG(QEL_LOGLEVEL_Info, ZoketRoomPropertyRequestsCategory(),
            "ZoketRoomQelRoomSetPropertiesResultCallback %p %s ZOKET_ROOMSETPROPERTIESRESULT_%s",
            static_cast<void*>(room), ZoketRoomIdText(room), kZoketRoomPropertyRequestsSetNames[result]);
    ZoketRoomOnSetRoomPropertiesResult onResult =
        ZoketRoomTakeCallback(room, &ZoketRoomImpl::onSetRoomPropertiesResult);
    if (onResult != nullptr) onResult(handle, result);
  });
}

void ZoketRoomPropertyRequestsChanged(const QelRoom* engineRoom, const QelRoomProperties* properties) {
  ZoketRoomPropertyRequestsWithRoom(engineRoom, [&](const ZoketRoom* handle, ZoketRoomImpl* room) {
    ZoketRoomProperties converted{};
    if (properties == nullptr ||
        ZoketRoomPropertiesConstructFromQelRoomProperties(&converted, properties, room->allocator) == nullptr)
      return;
    ZoketRoomInGuard(&room->propertiesGuard, [&] {
      if (room->onRoomPropertiesChanged != nullptr) room->onRoomPropertiesChanged(handle, &converted);
    });
    ZoketRoomPropertiesDestruct(&converted);
  });
}

void ZoketRoomPropertyRequestsFavorite(const QelRoom* engineRoom, QelBool favorite, QelRoomSetPropertiesResult value) {
  ZoketRoomPropertyRequestsWithRoom(engineRoom, [&](const ZoketRoom* handle, ZoketRoomImpl* room) {
    const ZoketRoomSetFavoriteResult result =
        value >= 0 && value <= 7 ? value : ZOKET_ROOMSETFAVORITERESULT_MiscLocalError;
    ZoketRoomOnSetFavoriteResult onResult = ZoketRoomTakeCallback(room, &ZoketRoomImpl::onSetFavoriteResult);
    if (onResult != nullptr) onResult(handle, favorite, result);
  });
}

void ZoketRoomPropertyRequestsDeleted(const QelRoom* engineRoom, QelRoomDeleteResult value) {
  ZoketRoomPropertyRequestsWithRoom(engineRoom, [&](const ZoketRoom* handle, ZoketRoomImpl* room) {
    const ZoketRoomDeleteResult result = value >= 0 && value <= 4 ? value : ZOKET_ROOMDELETERESULT_MiscError;
    QEL_LOG(QEL_LOGLEVEL_Info, ZoketRoomPropertyRequestsCategory(),
            "ZoketRoomDeleteResultCallback %p %s ZOKET_ROOMDELETERESULT_%s", static_cast<void*>(room),
            ZoketRoomIdText(room), kZoketRoomPropertyRequestsDeleteNames[result]);
    ZoketRoomOnDeleteResult onResult = ZoketRoomTakeCallback(room, &ZoketRoomImpl::onDeleteResult);
    if (onResult != nullptr) onResult(handle, result);
  });
}

}  // namespace

void ZoketRoomInstallPropertyCallbacks(const QelRoom* engineRoom) {
  QelRoomSetFavoriteResultCallback(engineRoom, ZoketRoomPropertyRequestsFavorite);
  QelRoomSetDeleteResultCallback(engineRoom, ZoketRoomPropertyRequestsDeleted);
  QelRoomSetPropertiesChangedCallback(engineRoom, ZoketRoomPropertyRequestsChanged);
}

QelBool ZoketRoomGetRoomProperties(ZoketRoomImpl* room, ZoketRoomOnGetRoomPropertiesResult onGetRoomPropertiesResult) {
  QEL_LOG(QEL_LOGLEVEL_Info, ZoketRoomPropertyRequestsCategory(), "ZoketRoomGetQelRoomProperties %p %s",
          static_cast<void*>(room), ZoketRoomIdText(room));
  ZoketRoomStoreCallback(room, &ZoketRoomImpl::onGetRoomPropertiesResult, onGetRoomPropertiesResult);
  return QelRoomGetRoomProperties(&room->room, ZoketRoomPropertyRequestsGot, nullptr);
}

QelBool ZoketRoomSetRoomProperties(ZoketRoomImpl* room, const ZoketRoomProperties* roomProperties,
                                   ZoketRoomOnSetRoomPropertiesResult onSetRoomPropertiesResult) {
  QEL_LOG(QEL_LOGLEVEL_Info, ZoketRoomPropertyRequestsCategory(), "ZoketRoomSetRoomProperties %p %s",
          static_cast<void*>(room), ZoketRoomIdText(room));
  if (roomProperties == nullptr) return false;
  ZoketRoomStoreCallback(room, &ZoketRoomImpl::onSetRoomPropertiesResult, onSetRoomPropertiesResult);
  QelRoomProperties engineProperties{};
  if (QelRoomPropertiesConstruct(&engineProperties, room->allocator) == nullptr) return false;
  QelBool sent = ZoketRoomPropertiesToQelRoomProperties(roomProperties, &engineProperties);
  if (sent) sent = QelRoomSetRoomProperties(&room->room, &engineProperties, ZoketRoomPropertyRequestsSet, nullptr);
  QelRoomPropertiesDestruct(&engineProperties);
  return sent;
}

QelBool ZoketRoomSetFavorite(ZoketRoomImpl* room, QelBool isFavorite,
                             ZoketRoomOnSetFavoriteResult onSetFavoriteResult) {
  ZoketRoomStoreCallback(room, &ZoketRoomImpl::onSetFavoriteResult, onSetFavoriteResult);
  return QelRoomSetFavorite(&room->room, isFavorite);
}

QelBool ZoketRoomDelete(ZoketRoomImpl* room, ZoketRoomOnDeleteResult onDeleteResult) {
  ZoketRoomStoreCallback(room, &ZoketRoomImpl::onDeleteResult, onDeleteResult);
  return QelRoomDelete(&room->room);
}

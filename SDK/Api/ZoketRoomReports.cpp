// The engine's reports of entry and exit, and the room slots of the user's
// engine callback table. Every report finds its room through the engine
// room's user data and holds a strong handle for its whole length.
#include "Api/Private/ZoketRoomImpl.h"
#include "Api/ZoketClient.h"
#include "Client/Conference/QelClientUser.h"
#include "Os/QelLog.h"

#include <array>
#include <cstddef>

namespace {

QelInt ZoketRoomReportsCategory() { return ZoketClientGetLogCategory(); }

// By the engine's enter-failure value (Cancelled to MiscRemoteError).
constexpr std::array<ZoketRoomEnterResult, 9> kZoketRoomReportsEnter = {
    ZOKET_ROOMENTERRESULT_Cancelled,   ZOKET_ROOMENTERRESULT_NoResponse,     ZOKET_ROOMENTERRESULT_InvalidPassword,
    ZOKET_ROOMENTERRESULT_UnknownRoom, ZOKET_ROOMENTERRESULT_RoomFull,       ZOKET_ROOMENTERRESULT_NotMember,
    ZOKET_ROOMENTERRESULT_Banned,      ZOKET_ROOMENTERRESULT_MiscLocalError, ZOKET_ROOMENTERRESULT_MiscRemoteError,
};
constexpr std::array<const char*, 10> kZoketRoomReportsEnterNames = {
    "OK",       "Cancelled", "NoResponse", "InvalidPassword", "UnknownRoom",
    "RoomFull", "NotMember", "Banned",     "MiscLocalEroor",  "MiscRemoteError",
};

// By the engine's exit value (Left to MiscRemoteError).
constexpr std::array<ZoketRoomExitReason, 7> kZoketRoomReportsExit = {
    ZOKET_ROOMEXITREASON_Left,
    ZOKET_ROOMEXITREASON_NoResponse,
    ZOKET_ROOMEXITREASON_ProtocolViolation,
    ZOKET_ROOMEXITREASON_Booted,
    ZOKET_ROOMEXITREASON_ShuttingDown,
    ZOKET_ROOMEXITREASON_MiscLocalError,
    ZOKET_ROOMEXITREASON_MiscRemoteError,
};
constexpr std::array<const char*, 10> kZoketRoomReportsExitNames = {
    "Left",   "ConnectionLost", "SessionConnectionLost", "MembershipConnectionLost", "NoResponse", "ProtocolViolation",
    "Booted", "ShuttingDown",   "MiscLocalError",        "MiscRemoteError",
};

// Runs `report` with the room of an engine report, when it still exists.
template <class Report>
void ZoketRoomReportsWithRoom(const QelRoom* engineRoom, Report&& report) {
  ZoketRoom room{};
  if (!ZoketRoomFromEngine(engineRoom, &room)) return;
  report(&room, room.object);
  ZoketRoomDestruct(&room);
}

void ZoketRoomReportsEntered(QelClientUser*, const QelRoom* engineRoom, void*) {
  ZoketRoomReportsWithRoom(engineRoom, [](const ZoketRoom* handle, ZoketRoomImpl* room) {
    QEL_LOG(QEL_LOGLEVEL_Info, ZoketRoomReportsCategory(), "ZoketRoomOnEnteredCallback %p %s", static_cast<void*>(room),
            ZoketRoomIdText(room));
    ZoketRoomSetState_(room, ZOKET_ROOMSTATE_Entered);
    ZoketRoomOnEntered onEntered = ZoketRoomTakeCallback(room, &ZoketRoomImpl::onEntered);
    if (onEntered != nullptr) onEntered(handle, ZOKET_ROOMENTERRESULT_OK);
  });
}

void ZoketRoomReportsEnterFailed(QelClientUser*, const QelRoom* engineRoom, QelInt value, void*) {
  ZoketRoomReportsWithRoom(engineRoom, [value](const ZoketRoom* handle, ZoketRoomImpl* room) {
    const ZoketRoomEnterResult result = value >= 0 && static_cast<std::size_t>(value) < kZoketRoomReportsEnter.size()
                                            ? kZoketRoomReportsEnter[static_cast<std::size_t>(value)]
                                            : ZOKET_ROOMENTERRESULT_MiscLocalError;
    QEL_LOG(
        QEL_LOGLEVEL_Info, ZoketRoomReportsCategory(), "ZoketRoomOnEnterFailedCallback ZOKET_ROOMENTERRESULT_%s %p %s",
        kZoketRoomReportsEnterNames[static_cast<std::size_t>(result)], static_cast<void*>(room), ZoketRoomIdText(room));
    // The state stays Entering: a failed entry is left or retried by the
    // application.
    ZoketRoomOnEntered onEntered = ZoketRoomTakeCallback(room, &ZoketRoomImpl::onEntered);
    if (onEntered != nullptr) onEntered(handle, result);
  });
}

void ZoketRoomReportsExited(QelClientUser*, const QelRoom* engineRoom, QelInt value, void*) {
  ZoketRoomReportsWithRoom(engineRoom, [value](const ZoketRoom* handle, ZoketRoomImpl* room) {
    const ZoketRoomExitReason reason = value >= 0 && static_cast<std::size_t>(value) < kZoketRoomReportsExit.size()
                                           ? kZoketRoomReportsExit[static_cast<std::size_t>(value)]
                                           : ZOKET_ROOMEXITREASON_MiscLocalError;
    QEL_LOG(QEL_LOGLEVEL_Info, ZoketRoomReportsCategory(), "ZoketRoomOnExitedCallback ZOKET_ROOMEXITREASON_%s %p %s",
            kZoketRoomReportsExitNames[static_cast<std::size_t>(reason)], static_cast<void*>(room),
            ZoketRoomIdText(room));
    ZoketRoomSetState_(room, ZOKET_ROOMSTATE_Exited);
    ZoketRoomOnExited onExited = ZoketRoomTakeCallback(room, &ZoketRoomImpl::onExited);
    if (onExited != nullptr) onExited(handle, reason);
  });
}

}  // namespace

void ZoketRoomInstallEngineCallbacks(QelClientUser* clientUser) {
  qel::MutexLock hold(&clientUser->lock);
  QelClientUserCallbacks* callbacks = &clientUser->callbacks;
  if (callbacks->roomEntered == ZoketRoomReportsEntered) return;
  callbacks->roomEntered = ZoketRoomReportsEntered;
  callbacks->roomEnterFailed = ZoketRoomReportsEnterFailed;
  callbacks->roomExited = ZoketRoomReportsExited;
  ZoketRoomInstallMediaCallbacks(callbacks);
  ZoketRoomInstallChatCallbacks(callbacks);
  ZoketRoomInstallParticipantCallbacks(callbacks);
}

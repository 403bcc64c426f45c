// The connector's reason tables, indexed by the value of the report they
// translate.
#include "Api/ZoketConnectorReasons.h"

#include <array>
#include <cstddef>

namespace {

template <class Reason, std::size_t N>
QelInt ZoketConnectorReasonsLookUp(const std::array<Reason, N>& table, QelInt value, QelInt otherwise) {
  if (value < 0 || static_cast<std::size_t>(value) >= N) return otherwise;
  return table[static_cast<std::size_t>(value)];
}

// By log-in result: OK (no failure), ConnectionFailed, ConnectionLost,
// ConnectionTimeout, NoResponse, Terminated, InvalidUser, InvalidPassword,
// MiscAuthError, Cancelled, MiscError, WebProxyAuthenticationRequired.
constexpr std::array<ZoketConnectorFailReason, 12> kZoketConnectorReasonsLogin = {
    ZOKET_CONNECTORFAILREASON_MiscError,      ZOKET_CONNECTORFAILREASON_ConnectionFailed,
    ZOKET_CONNECTORFAILREASON_ConnectionLost, ZOKET_CONNECTORFAILREASON_ConnectionTimeout,
    ZOKET_CONNECTORFAILREASON_NoResponse,     ZOKET_CONNECTORFAILREASON_Terminated,
    ZOKET_CONNECTORFAILREASON_InvalidToken,   ZOKET_CONNECTORFAILREASON_InvalidToken,
    ZOKET_CONNECTORFAILREASON_InvalidToken,   ZOKET_CONNECTORFAILREASON_MiscError,
    ZOKET_CONNECTORFAILREASON_MiscError,      ZOKET_CONNECTORFAILREASON_MiscError,
};

// By room-creation result: OK, NoResponse, NotFound, Unauthorized,
// MiscLocalError, MiscRemoteError, DuplicateName.
constexpr std::array<ZoketConnectorFailReason, 7> kZoketConnectorReasonsCreate = {
    ZOKET_CONNECTORFAILREASON_MiscError,      ZOKET_CONNECTORFAILREASON_NoResponseFromResource,
    ZOKET_CONNECTORFAILREASON_MiscError,      ZOKET_CONNECTORFAILREASON_InvalidResourceId,
    ZOKET_CONNECTORFAILREASON_MiscLocalError, ZOKET_CONNECTORFAILREASON_MiscRemoteError,
    ZOKET_CONNECTORFAILREASON_MiscError,
};

// By enter result: OK, Cancelled, NoResponse, InvalidPassword, UnknownRoom,
// RoomFull, NotMember, Banned, MiscLocalError, MiscRemoteError.
constexpr std::array<ZoketConnectorFailReason, 10> kZoketConnectorReasonsEnter = {
    ZOKET_CONNECTORFAILREASON_MiscError,
    ZOKET_CONNECTORFAILREASON_MiscError,
    ZOKET_CONNECTORFAILREASON_NoResponseFromResource,
    ZOKET_CONNECTORFAILREASON_InvalidResourceId,
    ZOKET_CONNECTORFAILREASON_InvalidResourceId,
    ZOKET_CONNECTORFAILREASON_ResourceFull,
    ZOKET_CONNECTORFAILREASON_NotMember,
    ZOKET_CONNECTORFAILREASON_Banned,
    ZOKET_CONNECTORFAILREASON_MiscLocalError,
    ZOKET_CONNECTORFAILREASON_MiscRemoteError,
};

// By log-out reason: LoggedOut, ConnectionLost, ConnectionTimeout,
// NoResponse, Terminated, MiscError.
constexpr std::array<ZoketConnectorDisconnectReason, 6> kZoketConnectorReasonsLogout = {
    ZOKET_CONNECTORDISCONNECTREASON_Disconnected,      ZOKET_CONNECTORDISCONNECTREASON_ConnectionLost,
    ZOKET_CONNECTORDISCONNECTREASON_ConnectionTimeout, ZOKET_CONNECTORDISCONNECTREASON_NoResponse,
    ZOKET_CONNECTORDISCONNECTREASON_Terminated,        ZOKET_CONNECTORDISCONNECTREASON_MiscError,
};

// By exit reason: Left, ConnectionLost, SessionConnectionLost,
// MembershipConnectionLost, NoResponse, ProtocolViolation, Booted,
// ShuttingDown, MiscLocalError, MiscRemoteError.
constexpr std::array<ZoketConnectorDisconnectReason, 10> kZoketConnectorReasonsExit = {
    ZOKET_CONNECTORDISCONNECTREASON_Disconnected,   ZOKET_CONNECTORDISCONNECTREASON_ConnectionLost,
    ZOKET_CONNECTORDISCONNECTREASON_ConnectionLost, ZOKET_CONNECTORDISCONNECTREASON_ConnectionLost,
    ZOKET_CONNECTORDISCONNECTREASON_NoResponse,     ZOKET_CONNECTORDISCONNECTREASON_MiscError,
    ZOKET_CONNECTORDISCONNECTREASON_Terminated,     ZOKET_CONNECTORDISCONNECTREASON_Terminated,
    ZOKET_CONNECTORDISCONNECTREASON_MiscLocalError, ZOKET_CONNECTORDISCONNECTREASON_MiscRemoteError,
};

// By media-disable reason: Disabled, SignalingConnectionLost,
// MediaConnectionLost, Booted, SessionTerminated, ServerShuttingDown,
// ConferenceDestroyed, MiscLocalError, MiscRemoteError.
constexpr std::array<ZoketConnectorDisconnectReason, 9> kZoketConnectorReasonsMedia = {
    ZOKET_CONNECTORDISCONNECTREASON_Disconnected,    ZOKET_CONNECTORDISCONNECTREASON_ConnectionLost,
    ZOKET_CONNECTORDISCONNECTREASON_ConnectionLost,  ZOKET_CONNECTORDISCONNECTREASON_Terminated,
    ZOKET_CONNECTORDISCONNECTREASON_ConnectionLost,  ZOKET_CONNECTORDISCONNECTREASON_Terminated,
    ZOKET_CONNECTORDISCONNECTREASON_Terminated,      ZOKET_CONNECTORDISCONNECTREASON_MiscLocalError,
    ZOKET_CONNECTORDISCONNECTREASON_MiscRemoteError,
};

}  // namespace

ZoketConnectorFailReason ZoketConnectorFailReasonFromLoginResult(QelInt loginResult) {
  return ZoketConnectorReasonsLookUp(kZoketConnectorReasonsLogin, loginResult, ZOKET_CONNECTORFAILREASON_MiscError);
}

ZoketConnectorFailReason ZoketConnectorFailReasonFromRoomCreateResult(QelInt createResult) {
  return ZoketConnectorReasonsLookUp(kZoketConnectorReasonsCreate, createResult, ZOKET_CONNECTORFAILREASON_MiscError);
}

ZoketConnectorFailReason ZoketConnectorFailReasonFromRoomEnterResult(QelInt enterResult) {
  return ZoketConnectorReasonsLookUp(kZoketConnectorReasonsEnter, enterResult, ZOKET_CONNECTORFAILREASON_MiscError);
}

ZoketConnectorDisconnectReason ZoketConnectorDisconnectReasonFromLogoutReason(QelInt logoutReason) {
  return ZoketConnectorReasonsLookUp(kZoketConnectorReasonsLogout, logoutReason,
                                     ZOKET_CONNECTORDISCONNECTREASON_MiscError);
}

ZoketConnectorDisconnectReason ZoketConnectorDisconnectReasonFromExitReason(QelInt exitReason) {
  return ZoketConnectorReasonsLookUp(kZoketConnectorReasonsExit, exitReason, ZOKET_CONNECTORDISCONNECTREASON_MiscError);
}

QelBool ZoketConnectorDisconnectReasonFromMediaDisableReason(QelInt disableReason,
                                                             ZoketConnectorDisconnectReason* reason) {
  if (disableReason < 0 || static_cast<std::size_t>(disableReason) >= kZoketConnectorReasonsMedia.size()) return false;
  *reason = kZoketConnectorReasonsMedia[static_cast<std::size_t>(disableReason)];
  return true;
}

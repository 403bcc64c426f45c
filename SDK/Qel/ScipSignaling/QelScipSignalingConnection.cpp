#include "ScipSignaling/QelScipSignalingConnection.h"

#include "Os/QelLog.h"
#include "Os/QelRandom.h"
#include "ScipSignaling/Private/QelScipSignalingLog.h"
#include "ScipSignaling/QelScipSignalingDispatch.h"
#include "ScipSignaling/QelScipSignalingStack.h"
#include "Utils/QelBase64.h"

namespace {

using qel::scip::SignalingCategory;

// 15 random bytes make 20 URL-safe Base64 characters.
constexpr QelSizeT kRandomIdBytes = 15;

QelScipSignalingConnection* ConnectionOf(QelSignalingConnectionHandle* handle) { return &handle->owner->connection; }

void ReportLogin(QelScipSignalingConnection* connection, QelInt result) {
  qel::MutexLock lock(&connection->listenerLock);
  if (connection->listener != nullptr)
    connection->listener->ops->loginCompleted(connection->listener, &connection->handle, result);
}

void ReportLogout(QelScipSignalingConnection* connection, QelInt reason) {
  qel::MutexLock lock(&connection->listenerLock);
  if (connection->listener != nullptr)
    connection->listener->ops->loggedOut(connection->listener, &connection->handle, reason);
}

// Takes the registration dialog out of the connection and the stack: a
// registration that ended leaves nothing behind.
void DropDialog(QelScipSignalingConnection* connection) {
  QelMutexLock(&connection->stateLock);
  QelScipRegistrationDialog* dialog = connection->dialog;
  connection->dialog = nullptr;
  QelMutexUnlock(&connection->stateLock);
  if (dialog == nullptr) return;
  QelScipDialogStopRefresher(&dialog->dialog);
  QelScipSignalingStackRemoveDialog_(connection->core, dialog->dialog.localId);
  QelScipRefCountedRelease(&dialog->base);
}

QelScipCredentialsType CredentialsTypeOf(QelLoginCredentialsType type) {
  switch (type) {
    case QEL_LOGINCREDENTIALSTYPE_RefreshToken: return 2;  // "refreshToken"
    case QEL_LOGINCREDENTIALSTYPE_AccessToken: return 1;   // "accessToken"
    default: return 0;                                     // "password"
  }
}

bool BuildRegister(QelScipSignalingConnection* connection, QelScipCommandContent* content) {
  QelAllocator* allocator = connection->allocator;
  QelScipCredentials credentials;
  if (QelScipCredentialsConstruct(&credentials, allocator) == nullptr) return false;
  QelScipRegister command;
  bool built = QelScipCredentialsSetType(&credentials, CredentialsTypeOf(connection->credentials.type)) != nullptr &&
               QelScipCredentialsSetKey(&credentials, &connection->credentials.secret) != nullptr &&
               QelScipRegisterConstruct(&command, allocator) != nullptr;
  if (built) {
    built = QelScipRegisterSetCredentials(&command, &credentials) != nullptr &&
            QelScipCommandContentConstructWithRegister(content, &command, allocator) != nullptr;
    QelScipRegisterDestruct(&command);
  }
  QelScipCredentialsDestruct(&credentials);
  return built;
}

bool BuildUnregister(QelAllocator* allocator, QelScipCommandContent* content) {
  QelScipUnregister command;
  if (QelScipUnregisterConstruct(&command, allocator) == nullptr) return false;
  const bool built = QelScipCommandContentConstructWithUnregister(content, &command, allocator) != nullptr;
  QelScipUnregisterDestruct(&command);
  return built;
}

void PeerAlive(QelScipDialog*) {
  QEL_LOG(QEL_LOGLEVEL_Info, SignalingCategory(), "SCIP registration \"Peer Alive\" triggered.");
}

const QelScipRegisterAck* RegisterAckOf(const QelScipReply* reply) {
  const QelScipReplyContent* content = QelScipReplyGetContent(reply);
  const QelScipReplyContentChoice* ack = content != nullptr ? QelScipReplyContentGetAck(content) : nullptr;
  return ack != nullptr ? QelScipReplyContentChoiceGetRegisterAck(ack) : nullptr;
}

// The server's dialog identifier, as its reply names it.
bool ServerDialogOf(const QelScipReply* reply, QelUint* id) {
  const QelProtocolHeaderInfo* header = QelScipReplyGetHeaderInfo(reply);
  const QelProtocolHeaderInfoContent* content = header != nullptr ? QelProtocolHeaderInfoGetContent(header) : nullptr;
  const QelProtocolDialogId* dialogId = content != nullptr ? QelProtocolHeaderInfoContentGetDialogId(content) : nullptr;
  const QelProtocolDialogIdContent* pair = dialogId != nullptr ? QelProtocolDialogIdGetContent(dialogId) : nullptr;
  const QelUint* remote = pair != nullptr ? QelProtocolDialogIdContentGetRemote(pair) : nullptr;
  if (remote == nullptr) return false;
  *id = *remote;
  return true;
}

bool StoreLogin(QelScipSignalingConnection* connection, const QelScipRegisterAck* ack) {
  const QelScipRegisterAckContent* content = QelScipRegisterAckGetContent(ack);
  const QelString* userId = QelScipRegisterAckContentGetUserId(content);
  const QelString* accessToken = QelScipRegisterAckContentGetAccessToken(content);
  const QelString* refreshToken = QelScipRegisterAckContentGetRefreshToken(content);
  return QelStringAssign(&connection->userId, userId) != nullptr &&
         (accessToken == nullptr || QelStringAssign(&connection->accessToken, accessToken) != nullptr) &&
         (refreshToken == nullptr || QelStringAssign(&connection->refreshToken, refreshToken) != nullptr);
}

void ProcessRegisterAck(QelScipDialog* dialog, const QelScipReply* reply, const QelScipResponse*, QelTransaction*,
                        QelBool, void* data) {
  auto* connection = static_cast<QelScipSignalingConnection*>(data);
  QelInt result = QEL_SIGNALINGCONNECTION_RegisterFailed;
  const QelScipRegisterAck* ack = nullptr;
  QelUint serverDialog = 0;
  if (reply != nullptr) {
    const QelUint code = *QelScipReplyAttrsGetResult(QelScipReplyGetAttributes(reply));
    ack = code == QEL_SCIPREPLY_Ok ? RegisterAckOf(reply) : nullptr;
    if (ack != nullptr && QelScipRegisterAckContentGetUserId(QelScipRegisterAckGetContent(ack)) != nullptr &&
        ServerDialogOf(reply, &serverDialog)) {
      result = QEL_SIGNALINGCONNECTION_Success;
    } else if (code == QEL_SCIPREPLY_PermissionDenied) {
      result = QEL_SIGNALINGCONNECTION_Refused;
    }
  }
  QelMutexLock(&connection->stateLock);
  const bool loggingIn = connection->state == QEL_SCIPCONNECTIONSTATE_LoggingIn;
  if (loggingIn && result == QEL_SIGNALINGCONNECTION_Success && StoreLogin(connection, ack)) {
    connection->state = QEL_SCIPCONNECTIONSTATE_LoggedIn;
    QelScipDialogSetRemoteId(dialog, serverDialog);
    QelScipDialogSetFrom(dialog, QelStringCStr(&connection->userId));
    QEL_LOG(QEL_LOGLEVEL_Info, SignalingCategory(), "User %s successfully logged in.",
            QelStringCStr(&connection->userId));
    QelScipDialogConfigureRefresher(dialog, PeerAlive, QEL_SCIPREGISTRATION_DURATION);
  } else if (loggingIn) {
    if (result == QEL_SIGNALINGCONNECTION_Success) result = QEL_SIGNALINGCONNECTION_RegisterFailed;
    connection->state = QEL_SCIPCONNECTIONSTATE_LoggedOut;
  }
  QelMutexUnlock(&connection->stateLock);
  if (!loggingIn) return;
  if (result == QEL_SIGNALINGCONNECTION_Success) {
    QelScipDialogStartRefresher(dialog);
  } else {
    DropDialog(connection);
  }
  ReportLogin(connection, result);
}

void LoggedOutLog(QelScipSignalingConnection* connection) {
  QEL_LOG(QEL_LOGLEVEL_Info, SignalingCategory(), "User %s successfully logged out.",
          QelStringCStr(&connection->credentials.userName));
}

void ProcessUnregisterAck(QelScipDialog*, const QelScipReply* reply, const QelScipResponse*, QelTransaction*, QelBool,
                          void* data) {
  auto* connection = static_cast<QelScipSignalingConnection*>(data);
  const bool ok = reply != nullptr && *QelScipReplyAttrsGetResult(QelScipReplyGetAttributes(reply)) == QEL_SCIPREPLY_Ok;
  const QelInt reason = ok ? QEL_SIGNALINGCONNECTION_Success : QEL_SIGNALINGCONNECTION_UnregisterFailed;
  QelMutexLock(&connection->stateLock);
  const bool loggingOut = connection->state == QEL_SCIPCONNECTIONSTATE_LoggingOut;
  if (loggingOut) {
    if (ok) LoggedOutLog(connection);
    connection->state = QEL_SCIPCONNECTIONSTATE_LoggedOut;
  }
  QelMutexUnlock(&connection->stateLock);
  if (!loggingOut) return;
  DropDialog(connection);
  ReportLogout(connection, reason);
}

void SetListener(QelSignalingConnectionHandle* handle, QelSignalingConnectionListener* listener) {
  QelScipSignalingConnection* connection = ConnectionOf(handle);
  qel::MutexLock lock(&connection->listenerLock);
  connection->listener = listener;
}

QelInt Login(QelSignalingConnectionHandle* handle) {
  QelScipSignalingConnection* connection = ConnectionOf(handle);
  QelMutexLock(&connection->stateLock);
  if (connection->state != QEL_SCIPCONNECTIONSTATE_LoggedOut) {
    QelMutexUnlock(&connection->stateLock);
    return QEL_SIGNALINGCONNECTIONCALL_NotLoggedOut;
  }
  if (connection->server == nullptr) {
    connection->state = QEL_SCIPCONNECTIONSTATE_LoggedIn;
    QelMutexUnlock(&connection->stateLock);
    ReportLogin(connection, QEL_SIGNALINGCONNECTION_Success);
    return QEL_SIGNALINGCONNECTIONCALL_Started;
  }
  connection->state = QEL_SCIPCONNECTIONSTATE_LoggingIn;
  QelScipRegistrationDialog* dialog = QelScipSignalingStackCreateRegistrationDialog_(
      connection->core, connection->server, QelStringCStr(&connection->credentials.userName), connection);
  connection->dialog = dialog;
  QelScipCommandContent command;
  const bool built = dialog != nullptr && BuildRegister(connection, &command);
  QelMutexUnlock(&connection->stateLock);
  bool sent = false;
  if (built) {
    sent = QelScipDialogSendCommand(&dialog->dialog, &command, ProcessRegisterAck, connection) != nullptr;
    QelScipCommandContentDestruct(&command);
  }
  if (sent) return QEL_SIGNALINGCONNECTIONCALL_Started;
  // Nothing went out: the connection is logged out again, so that a later
  // log-in can try anew.
  QelMutexLock(&connection->stateLock);
  if (connection->state == QEL_SCIPCONNECTIONSTATE_LoggingIn) connection->state = QEL_SCIPCONNECTIONSTATE_LoggedOut;
  QelMutexUnlock(&connection->stateLock);
  DropDialog(connection);
  return QEL_SIGNALINGCONNECTIONCALL_SendFailed;
}

QelInt Logout(QelSignalingConnectionHandle* handle) {
  QelScipSignalingConnection* connection = ConnectionOf(handle);
  QelMutexLock(&connection->stateLock);
  if (connection->state != QEL_SCIPCONNECTIONSTATE_LoggedIn) {
    QelMutexUnlock(&connection->stateLock);
    return QEL_SIGNALINGCONNECTIONCALL_NotLoggedIn;
  }
  const bool hasServer = connection->server != nullptr;
  connection->state = hasServer ? QEL_SCIPCONNECTIONSTATE_LoggingOut : QEL_SCIPCONNECTIONSTATE_LoggedOut;
  QelScipRegistrationDialog* dialog = connection->dialog;
  if (dialog != nullptr) QelScipRefCountedAddReference(&dialog->base);
  QelMutexUnlock(&connection->stateLock);
  if (!hasServer) {
    ReportLogout(connection, QEL_SIGNALINGCONNECTION_Success);
    return QEL_SIGNALINGCONNECTIONCALL_Started;
  }
  QelScipCommandContent command;
  bool sent = false;
  if (dialog != nullptr && BuildUnregister(connection->allocator, &command)) {
    sent = QelScipDialogSendCommand(&dialog->dialog, &command, ProcessUnregisterAck, connection) != nullptr;
    QelScipCommandContentDestruct(&command);
  }
  if (dialog != nullptr) QelScipRefCountedRelease(&dialog->base);
  if (sent) return QEL_SIGNALINGCONNECTIONCALL_Started;
  QelMutexLock(&connection->stateLock);
  const bool loggingOut = connection->state == QEL_SCIPCONNECTIONSTATE_LoggingOut;
  if (loggingOut) {
    LoggedOutLog(connection);
    connection->state = QEL_SCIPCONNECTIONSTATE_LoggedOut;
  }
  QelMutexUnlock(&connection->stateLock);
  if (loggingOut) {
    DropDialog(connection);
    ReportLogout(connection, QEL_SIGNALINGCONNECTION_Success);
  }
  return QEL_SIGNALINGCONNECTIONCALL_Started;
}

const char* RegisteredUser(QelSignalingConnectionHandle* handle) {
  QelScipSignalingConnection* connection = ConnectionOf(handle);
  qel::MutexLock lock(&connection->stateLock);
  return connection->state == QEL_SCIPCONNECTIONSTATE_LoggedIn ? QelStringCStr(&connection->userId) : nullptr;
}

QelBool IsSecure(QelSignalingConnectionHandle* handle) {
  QelRemoteEntity* server = QelScipSignalingConnectionGetServer_(ConnectionOf(handle));
  if (server == nullptr) return false;
  const QelBool secure = QelRemoteEntityIsSecure(server);
  QelRemoteEntityRelease(server);
  return secure;
}

const QelSignalingConnectionInterface kInterface = {SetListener, Login, Logout, RegisteredUser, IsSecure};

bool ConstructUserId(QelScipSignalingConnection* connection, const char* endpointId) {
  if (endpointId != nullptr && endpointId[0] != '\0')
    return QelStringConstructCStr(&connection->userId, endpointId, connection->allocator) != nullptr;
  QelUint8 bytes[kRandomIdBytes];
  char text[QelBase64EncodedLength(kRandomIdBytes) + 1];
  if (!QelRandomGetBytes(bytes, sizeof bytes)) return false;
  const QelSizeT length = QelBase64Encode(bytes, sizeof bytes, text, true);
  return QelStringConstructCStrLen(&connection->userId, text, length, connection->allocator) != nullptr;
}

}  // namespace

QelScipSignalingConnection* QelScipSignalingConnectionConstruct(QelScipSignalingConnection* connection,
                                                                QelScipSignalingStack* stack, const char* endpointId,
                                                                QelScipSignalingCore* core, QelAllocator* allocator) {
  connection->handle = QelSignalingConnectionHandle{stack, &kInterface};
  connection->listener = nullptr;
  connection->state = QEL_SCIPCONNECTIONSTATE_LoggedOut;
  connection->server = nullptr;
  connection->dialog = nullptr;
  connection->core = core;
  connection->allocator = allocator;
  if (QelMutexConstruct(&connection->stateLock) == nullptr) return nullptr;
  if (QelMutexConstruct(&connection->listenerLock) == nullptr) goto undoStateLock;
  QelLoginCredentialsConstructDefault(&connection->credentials, allocator);
  if (!ConstructUserId(connection, endpointId)) goto undoCredentials;
  if (QelStringConstructDefault(&connection->accessToken, allocator) == nullptr) goto undoUserId;
  if (QelStringConstructDefault(&connection->refreshToken, allocator) == nullptr) goto undoAccessToken;
  return connection;

undoAccessToken:
  QelStringDestruct(&connection->accessToken);
undoUserId:
  QelStringDestruct(&connection->userId);
undoCredentials:
  QelLoginCredentialsDestruct(&connection->credentials);
  QelMutexDestruct(&connection->listenerLock);
undoStateLock:
  QelMutexDestruct(&connection->stateLock);
  return nullptr;
}

void QelScipSignalingConnectionDestruct(QelScipSignalingConnection* connection) {
  if (connection->dialog != nullptr) QelScipRefCountedRelease(&connection->dialog->base);
  if (connection->server != nullptr) QelRemoteEntityRelease(connection->server);
  QelStringDestruct(&connection->refreshToken);
  QelStringDestruct(&connection->accessToken);
  QelStringDestruct(&connection->userId);
  QelLoginCredentialsDestruct(&connection->credentials);
  QelMutexDestruct(&connection->listenerLock);
  QelMutexDestruct(&connection->stateLock);
}

QelBool QelScipSignalingConnectionSetServer_(QelScipSignalingConnection* connection, QelRemoteEntity* server,
                                             const QelLoginCredentials* credentials) {
  qel::MutexLock lock(&connection->stateLock);
  if (connection->state != QEL_SCIPCONNECTIONSTATE_LoggedOut) return false;
  if (QelLoginCredentialsAssign(&connection->credentials, credentials) == nullptr) return false;
  QelRemoteEntityAddReference(server);
  if (connection->server != nullptr) QelRemoteEntityRelease(connection->server);
  connection->server = server;
  return true;
}

QelBool QelScipSignalingConnectionClearServer_(QelScipSignalingConnection* connection) {
  qel::MutexLock lock(&connection->stateLock);
  if (connection->state != QEL_SCIPCONNECTIONSTATE_LoggedOut) return false;
  if (connection->server != nullptr) QelRemoteEntityRelease(connection->server);
  connection->server = nullptr;
  return true;
}

QelRemoteEntity* QelScipSignalingConnectionGetServer_(QelScipSignalingConnection* connection) {
  qel::MutexLock lock(&connection->stateLock);
  if (connection->server != nullptr) QelRemoteEntityAddReference(connection->server);
  return connection->server;
}

namespace {

QelBool CopyIfSet(QelScipSignalingConnection* connection, const QelString* value, QelString* out) {
  qel::MutexLock lock(&connection->stateLock);
  return value->length != 0 && QelStringAssign(out, value) != nullptr;
}

}  // namespace

QelBool QelScipSignalingConnectionGetAccessToken(QelScipSignalingConnection* connection, QelString* out) {
  return CopyIfSet(connection, &connection->accessToken, out);
}

QelBool QelScipSignalingConnectionGetRefreshToken(QelScipSignalingConnection* connection, QelString* out) {
  return CopyIfSet(connection, &connection->refreshToken, out);
}

QelBool QelScipSignalingConnectionGetRegisteredUser_(QelScipSignalingConnection* connection, QelString* out) {
  qel::MutexLock lock(&connection->stateLock);
  return connection->state == QEL_SCIPCONNECTIONSTATE_LoggedIn && QelStringAssign(out, &connection->userId) != nullptr;
}

QelInt QelScipSignalingConnectionGetState(QelScipSignalingConnection* connection) {
  qel::MutexLock lock(&connection->stateLock);
  return connection->state;
}

void QelScipSignalingConnectionDropped_(QelScipSignalingConnection* connection, QelInt reason) {
  QelMutexLock(&connection->stateLock);
  const bool wasLoggedIn = connection->state == QEL_SCIPCONNECTIONSTATE_LoggedIn;
  if (wasLoggedIn) connection->state = QEL_SCIPCONNECTIONSTATE_LoggedOut;
  QelMutexUnlock(&connection->stateLock);
  DropDialog(connection);
  if (wasLoggedIn) ReportLogout(connection, reason);
}

void QelScipSignalingConnectionClose_(QelScipSignalingConnection* connection) { DropDialog(connection); }

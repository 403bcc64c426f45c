#include "ScipSignaling/QelScipServerConnector.h"

#include "Os/QelLog.h"
#include "ScipSignaling/Private/QelScipSignalingLog.h"
#include "ScipSignaling/QelScipSignalingCore.h"
#include "ScipSignaling/QelScipSignalingDispatch.h"

namespace {

using qel::scip::SignalingCategory;

// Registrations are reported alive while refreshes arrive; the peer refreshes
// every quarter of this.
constexpr QelTime kRegistrationDuration = 60LL * QEL_SCIPDIALOG_NANOSECONDS_PER_SECOND;

QelScipServerSignalingConnector* ConnectorOf(QelScipDialog* dialog) {
  return reinterpret_cast<QelScipServerSignalingConnector*>(dialog->owner);
}

void ScipServerConnectorDestroy(QelScipRefCounted* base) {
  auto* connector = reinterpret_cast<QelScipServerSignalingConnector*>(base);
  QelAllocator* allocator = connector->allocator;
  QelScipDialogDestruct(&connector->dialog);
  QelStringDestruct(&connector->userId);
  QelMutexDestruct(&connector->lock);
  QelRemoteEntityRelease(connector->entity);
  QelAllocatorDeallocate(allocator, connector, sizeof *connector);
}

void PeerAlive(QelScipDialog* dialog) {
  QelScipServerSignalingConnector* connector = ConnectorOf(dialog);
  QelString userId;
  if (QelStringConstructDefault(&userId, connector->allocator) == nullptr) return;
  QelMutexLock(&connector->lock);
  const bool copied = QelStringAssign(&userId, &connector->userId) != nullptr;
  QelScipRegistrationListener* listener = connector->listener;
  QelMutexUnlock(&connector->lock);
  // The connector's dialog carries no "from": the registered user names it.
  QEL_LOG(QEL_LOGLEVEL_Info, SignalingCategory(), "SCIP registration \"Peer Alive\" triggered for %s.",
          QelStringCStr(&userId));
  if (copied && listener != nullptr && listener->ops->peerAlive != nullptr)
    listener->ops->peerAlive(listener, &connector->handle, QelStringCStr(&userId));
  QelStringDestruct(&userId);
}

QelLoginCredentialsType LoginTypeOf(const QelScipCredentialsAttrs* attributes) {
  const QelScipCredentialsType* type = attributes != nullptr ? QelScipCredentialsAttrsGetType(attributes) : nullptr;
  if (type != nullptr && *type == 1) return QEL_LOGINCREDENTIALSTYPE_AccessToken;   // "accessToken"
  if (type != nullptr && *type == 2) return QEL_LOGINCREDENTIALSTYPE_RefreshToken;  // "refreshToken"
  return QEL_LOGINCREDENTIALSTYPE_Password;
}

// A register without credentials is read as a password log-in with an empty
// secret, which the listener decides on like any other.
bool CredentialsOf(const QelScipCommand* command, const char* from, QelAllocator* allocator,
                   QelLoginCredentials* credentials) {
  const QelScipRegister* registration = QelScipCommandContentGetRegister(QelScipCommandGetContent(command));
  const QelScipRegisterContent* content = registration != nullptr ? QelScipRegisterGetContent(registration) : nullptr;
  const QelScipCredentials* given = content != nullptr ? QelScipRegisterContentGetCredentials(content) : nullptr;
  const QelScipCredentialsAttrs* attributes = given != nullptr ? QelScipCredentialsGetAttributes(given) : nullptr;
  const QelString* key = attributes != nullptr ? QelScipCredentialsAttrsGetKey(attributes) : nullptr;
  return QelLoginCredentialsConstruct(credentials, from, key != nullptr ? QelStringCStr(key) : "",
                                      LoginTypeOf(attributes), "", allocator) != nullptr;
}

bool SetRegisterAck(QelScipReply* reply, const QelString* userId, const QelRegistrationTokens* tokens,
                    QelAllocator* allocator) {
  QelScipRegisterAck ack;
  if (QelScipRegisterAckConstructWithUserId(&ack, userId, allocator) == nullptr) return false;
  const QelString* accessToken = QelRegistrationTokensGetAccessToken(tokens);
  const QelString* refreshToken = QelRegistrationTokensGetRefreshToken(tokens);
  bool set = (accessToken == nullptr || QelScipRegisterAckSetAccessToken(&ack, accessToken) != nullptr) &&
             (refreshToken == nullptr || QelScipRegisterAckSetRefreshToken(&ack, refreshToken) != nullptr);
  QelScipReplyContentChoice choice;
  if (set && QelScipReplyContentChoiceConstructWithRegisterAck(&choice, &ack, allocator) != nullptr) {
    set = QelScipReplySetAck(reply, &choice) != nullptr;
    QelScipReplyContentChoiceDestruct(&choice);
  } else {
    set = false;
  }
  QelScipRegisterAckDestruct(&ack);
  return set;
}

QelUint ReplyCodeOf(QelInt result) {
  switch (result) {
    case QEL_SCIPAUTHORIZE_Refuse: return QEL_SCIPREPLY_PermissionDenied;
    case QEL_SCIPAUTHORIZE_ShuttingDown: return QEL_SCIPREPLY_ShuttingDown;
    // A result outside the table is a failure too: nothing was registered.
    default: return QEL_SCIPREPLY_MiscServerError;
  }
}

// Answers a register on a new connector; a repeated register is a refresh.
void ProcessRegister(QelScipServerSignalingConnector* connector, const char* from, const QelScipCommand* command,
                     QelScipReply* reply) {
  QelMutexLock(&connector->lock);
  if (connector->state != QEL_SCIPSERVERCONNECTOR_New) {
    QelMutexUnlock(&connector->lock);
    return;
  }
  connector->state = QEL_SCIPSERVERCONNECTOR_Authorizing;
  QelMutexUnlock(&connector->lock);

  QelScipRegistrationListener* listener = QelScipSignalingStackGetRegistrationListener_(connector->core);
  QelUint code = QEL_SCIPREPLY_NotImplemented;
  QelLoginCredentials credentials;
  QelString userId;
  QelRegistrationTokens tokens;
  const bool prepared = QelStringConstructDefault(&userId, connector->allocator) != nullptr;
  if (prepared && QelRegistrationTokensConstruct(&tokens, connector->allocator) != nullptr) {
    if (listener != nullptr) {
      code = QEL_SCIPREPLY_MiscServerError;
      if (CredentialsOf(command, from, connector->allocator, &credentials)) {
        QelMutexLock(&connector->lock);
        connector->listener = listener;
        QelMutexUnlock(&connector->lock);
        const QelInt result = listener->ops->authorize(listener, &connector->handle, &credentials, &userId, &tokens);
        if (result != QEL_SCIPAUTHORIZE_Accept) {
          code = ReplyCodeOf(result);
        } else if (QelScipSignalingStackAddRegistration_(connector->core, QelStringCStr(&userId), connector)) {
          QelMutexLock(&connector->lock);
          const bool stored = QelStringAssign(&connector->userId, &userId) != nullptr;
          QelMutexUnlock(&connector->lock);
          if (stored && SetRegisterAck(reply, &userId, &tokens, connector->allocator)) code = QEL_SCIPREPLY_Ok;
        }
        QelLoginCredentialsDestruct(&credentials);
      }
    }
    QelRegistrationTokensDestruct(&tokens);
  }
  if (prepared) QelStringDestruct(&userId);

  bool registered = false;
  if (code == QEL_SCIPREPLY_Ok) {
    QelMutexLock(&connector->lock);
    registered = connector->state == QEL_SCIPSERVERCONNECTOR_Authorizing;
    if (registered) connector->state = QEL_SCIPSERVERCONNECTOR_Registered;
    QelMutexUnlock(&connector->lock);
    if (registered) QelScipDialogConfigureRefresher(&connector->dialog, PeerAlive, kRegistrationDuration);
  } else {
    QelScipReplySetResult(reply, code);
  }
  if (!registered) QelScipServerConnectorEnd_(connector);
}

void ScipServerConnectorProcessCommand(QelScipDialog* dialog, const char* from, const QelScipCommand* command,
                                       QelScipReply* reply) {
  QelScipServerSignalingConnector* connector = ConnectorOf(dialog);
  const QelScipCommandContent* content = QelScipCommandGetContent(command);
  switch (content != nullptr ? QelScipCommandContentGetKind(content) : 0) {
    case QEL_SCIPCOMMAND_Register: ProcessRegister(connector, from, command, reply); break;
    case QEL_SCIPCOMMAND_Unregister: {
      QelMutexLock(&connector->lock);
      QelScipRegistrationListener* listener = connector->listener;
      QelMutexUnlock(&connector->lock);
      // Read before the end: ending takes the user out of the tables only.
      if (QelScipServerConnectorEnd_(connector) && listener != nullptr)
        listener->ops->unregistered(listener, &connector->handle, QelStringCStr(&connector->userId));
      break;
    }
    default: break;
  }
}

void TerminateCompleted(QelScipDialog* dialog, const QelScipReply*, const QelScipResponse*, QelTransaction*, QelBool,
                        void*) {
  QelScipServerConnectorEnd_(ConnectorOf(dialog));
}

void NothingToDo(QelScipServerConnectorHandle*) {}

void Terminate(QelScipServerConnectorHandle* handle, QelInt reason) {
  QelScipServerSignalingConnector* connector = handle->owner;
  QelMutexLock(&connector->lock);
  const bool registered = connector->state == QEL_SCIPSERVERCONNECTOR_Registered;
  if (registered) connector->state = QEL_SCIPSERVERCONNECTOR_Terminating;
  QelMutexUnlock(&connector->lock);
  if (!registered) return;
  QelScipTerminate command;
  QelScipCommandContent content;
  bool sent = false;
  if (QelScipTerminateConstructWithReason(&command, QelScipServerConnectorTerminateCode(reason),
                                          connector->allocator) != nullptr) {
    if (QelScipCommandContentConstructWithTerminate(&content, &command, connector->allocator) != nullptr) {
      sent = QelScipDialogSendCommand(&connector->dialog, &content, TerminateCompleted, nullptr) != nullptr;
      QelScipCommandContentDestruct(&content);
    }
    QelScipTerminateDestruct(&command);
  }
  if (!sent) QelScipServerConnectorEnd_(connector);
}

const QelScipServerConnectorInterface kInterface = {NothingToDo, NothingToDo, Terminate};

}  // namespace

QelUint QelScipServerConnectorTerminateCode(QelInt reason) {
  switch (reason) {
    case QEL_SCIPSERVERTERMINATE_Reason0: return 901;
    case QEL_SCIPSERVERTERMINATE_Reason1: return 902;
    case QEL_SCIPSERVERTERMINATE_Reason2: return 903;
    default: return 900;
  }
}

QelInt QelScipServerConnectorGetState(QelScipServerSignalingConnector* connector) {
  qel::MutexLock lock(&connector->lock);
  return connector->state;
}

QelBool QelScipServerConnectorEnd_(QelScipServerSignalingConnector* connector) {
  QelMutexLock(&connector->lock);
  const QelInt old = connector->state;
  connector->state = QEL_SCIPSERVERCONNECTOR_Ended;
  QelMutexUnlock(&connector->lock);
  if (old == QEL_SCIPSERVERCONNECTOR_Ended) return false;
  // The tables' references go last: the caller still holds one.
  QelScipSignalingStackRemoveDialog_(connector->core, connector->dialog.localId);
  if (connector->userId.length != 0)
    QelScipSignalingStackRemoveRegistration_(connector->core, QelStringCStr(&connector->userId), connector);
  return true;
}

QelScipServerSignalingConnector* QelScipSignalingStackCreateServerConnector_(QelScipSignalingCore* core,
                                                                             QelRemoteEntity* entity, const char*) {
  QelAllocator* allocator = core->allocator;
  auto* connector = static_cast<QelScipServerSignalingConnector*>(
      QelAllocatorAllocate(allocator, sizeof(QelScipServerSignalingConnector)));
  if (connector == nullptr) return nullptr;
  QelScipRefCountedConstruct(&connector->base, ScipServerConnectorDestroy);
  connector->handle = QelScipServerConnectorHandle{connector, &kInterface};
  connector->state = QEL_SCIPSERVERCONNECTOR_New;
  connector->listener = nullptr;
  connector->entity = entity;
  connector->core = core;
  connector->allocator = allocator;
  if (QelScipDialogConstruct(&connector->dialog, QelScipSignalingStackNextDialogId_(core), &connector->base, entity,
                             nullptr, nullptr, core, ScipServerConnectorProcessCommand, allocator) == nullptr)
    goto undoBlock;
  if (QelMutexConstruct(&connector->lock) == nullptr) goto undoDialog;
  if (QelStringConstructDefault(&connector->userId, allocator) == nullptr) goto undoLock;
  QelRemoteEntityAddReference(entity);
  if (!QelScipSignalingStackAddDialog_(core, &connector->dialog)) {
    QelScipRefCountedRelease(&connector->base);
    return nullptr;
  }
  return connector;

undoLock:
  QelMutexDestruct(&connector->lock);
undoDialog:
  QelScipDialogDestruct(&connector->dialog);
undoBlock:
  QelAllocatorDeallocate(allocator, connector, sizeof *connector);
  return nullptr;
}

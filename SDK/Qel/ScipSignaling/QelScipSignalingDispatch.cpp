#include "ScipSignaling/QelScipSignalingDispatch.h"

#include "Os/QelLog.h"
#include "ScipSignaling/Private/QelScipSignalingLog.h"
#include "ScipSignaling/QelScipServerConnector.h"
#include "ScipSignaling/QelScipSessionDialog.h"
#include "ScipSignaling/QelScipSignalingStack.h"
#include "ScipSignaling/QelScipSubscriptionDialog.h"

namespace {

using qel::scip::SignalingCategory;

// With atomic 2 or 3 a failed command ends the request.
bool StopsOnFailure(const QelScipCommandsAttrsAtomic* atomic) {
  return atomic != nullptr && (*atomic == 2 || *atomic == 3);
}

struct DialogIds {
  bool hasLocal = false;
  bool hasRemote = false;
  QelUint local = 0;   // the sender's dialog
  QelUint remote = 0;  // this endpoint's dialog
};

DialogIds IdsOf(const QelScipCommand* command) {
  DialogIds ids;
  const QelProtocolHeaderInfo* header = QelScipCommandGetHeaderInfo(command);
  const QelProtocolHeaderInfoContent* content = header != nullptr ? QelProtocolHeaderInfoGetContent(header) : nullptr;
  const QelProtocolDialogId* id = content != nullptr ? QelProtocolHeaderInfoContentGetDialogId(content) : nullptr;
  const QelProtocolDialogIdContent* pair = id != nullptr ? QelProtocolDialogIdGetContent(id) : nullptr;
  if (pair == nullptr) return ids;
  if (const QelUint* local = QelProtocolDialogIdContentGetLocal(pair); local != nullptr) {
    ids.hasLocal = true;
    ids.local = *local;
  }
  if (const QelUint* remote = QelProtocolDialogIdContentGetRemote(pair); remote != nullptr) {
    ids.hasRemote = true;
    ids.remote = *remote;
  }
  return ids;
}

bool SetReplyIds(QelScipReply* reply, QelUint local, QelUint remote, QelAllocator* allocator) {
  QelProtocolDialogId id;
  if (QelProtocolDialogIdConstructWithLocal(&id, local, allocator) == nullptr) return false;
  QelProtocolHeaderInfo header;
  bool set = QelProtocolDialogIdSetRemote(&id, remote) != nullptr &&
             QelProtocolHeaderInfoConstructWithDialogId(&header, &id, allocator) != nullptr;
  if (set) {
    set = QelScipReplySetHeaderInfo(reply, &header) != nullptr;
    QelProtocolHeaderInfoDestruct(&header);
  }
  QelProtocolDialogIdDestruct(&id);
  return set;
}

// The dialog a command names or opens, with one owner reference; null with
// the error code in *code.
QelScipDialog* DialogFor(QelScipSignalingCore* core, QelRemoteEntity* entity, const QelScipCommandOrigin& origin,
                         const QelScipCommand* command, const DialogIds& ids, QelUint* code, bool* created) {
  *created = false;
  if (ids.hasRemote) {
    QelScipDialog* dialog = QelScipSignalingStackFindDialog_(core, ids.remote);
    if (dialog == nullptr || dialog->entity != entity) {
      if (dialog != nullptr) QelScipRefCountedRelease(dialog->owner);
      *code = QEL_SCIPREPLY_UnknownDialog;
      return nullptr;
    }
    const QelUint known = QelScipDialogGetRemoteId(dialog);
    if (known == 0) {
      QelScipDialogSetRemoteId(dialog, ids.local);
    } else if (known != ids.local) {
      QelScipRefCountedRelease(dialog->owner);
      *code = QEL_SCIPREPLY_UnknownDialog;
      return nullptr;
    }
    return dialog;
  }
  const QelScipCommandContent* content = QelScipCommandGetContent(command);
  QelScipDialog* dialog = nullptr;
  switch (content != nullptr ? QelScipCommandContentGetKind(content) : 0) {
    case QEL_SCIPCOMMAND_SessionInitiate: {
      QelString registered;
      if (QelStringConstructDefault(&registered, core->allocator) == nullptr) {
        *code = QEL_SCIPREPLY_MiscServerError;
        return nullptr;
      }
      const char* localName = origin.to;
      if (localName == nullptr && QelScipSignalingStackGetRegisteredUser_(core, &registered))
        localName = QelStringCStr(&registered);
      QelScipSessionDialog* session =
          QelScipSignalingStackCreateSessionDialog_(core, entity, localName, origin.from, origin.noFrom);
      QelStringDestruct(&registered);
      if (session == nullptr) {
        *code = QEL_SCIPREPLY_MiscServerError;
        return nullptr;
      }
      dialog = &session->dialog;
      break;
    }
    case QEL_SCIPCOMMAND_Register: {
      QelScipServerSignalingConnector* connector =
          QelScipSignalingStackCreateServerConnector_(core, entity, origin.from);
      if (connector == nullptr) {
        *code = QEL_SCIPREPLY_MiscServerError;
        return nullptr;
      }
      dialog = &connector->dialog;
      break;
    }
    case QEL_SCIPCOMMAND_Subscribe: {
      QelScipSubscriptionDialog* subscription = QelScipSignalingStackCreateSubscriptionDialog_(core, entity);
      if (subscription == nullptr) {
        *code = QEL_SCIPREPLY_UnknownDialog;
        return nullptr;
      }
      dialog = &subscription->dialog;
      break;
    }
    default: *code = QEL_SCIPREPLY_UnknownDialog; return nullptr;
  }
  QelScipDialogSetRemoteId(dialog, ids.local);
  *created = true;
  return dialog;
}

bool SendReplies(QelScipSignalingCore* core, QelRemoteEntity* entity, QelTransaction* transaction,
                 const QelScipCommands* commands, QelVector_QelScipReply* list, QelUint firstKind) {
  const QelString* to = QelScipCommandsAttrsGetToAttr(QelScipCommandsGetAttributes(commands));
  QelString from;
  if (QelStringConstructDefault(&from, core->allocator) == nullptr) return false;
  bool built =
      to != nullptr ? QelStringAssign(&from, to) != nullptr : QelScipSignalingStackGetLocalUriOf_(entity, &from);
  QelScipRepliesContentChoice choice;
  QelScipReplies replies;
  QelScipResponse response;
  bool sent = false;
  if (built && QelScipRepliesContentChoiceConstructWithReply(&choice, list, core->allocator) != nullptr) {
    if (QelScipRepliesConstructWithFromChoiceVersion(&replies, &from, &choice, QEL_SCIP_COMMANDS_VERSION,
                                                     core->allocator) != nullptr) {
      if (QelScipResponseConstructWithRepliesTransactionId(&response, &replies, QelTransactionGetNumber(transaction),
                                                           core->allocator) != nullptr) {
        QelScipResponseTransactionMessage message;
        QelScipResponseTransactionMessageConstruct(&message, &response);
        const QelUint number = QelTransactionGetNumber(transaction);
        sent = true;  // the transaction is handed over whatever the send comes to
        QelRemoteEntitySendResponse(entity, &message.base, transaction);
        if (QelLogIsEnabled(QEL_LOGLEVEL_Info, SignalingCategory()))
          QelScipSignalingStackLogReplies_(&response, "--->", number, firstKind);
        QelScipResponseDestruct(&response);
      }
      QelScipRepliesDestruct(&replies);
    }
    QelScipRepliesContentChoiceDestruct(&choice);
  }
  QelStringDestruct(&from);
  return sent;
}

}  // namespace

void QelScipSignalingStackOnRequest_(QelProtocolStack*, QelRemoteEntity* entity, QelTransaction* transaction,
                                     void* request, void* userData) {
  auto* core = static_cast<QelScipSignalingCore*>(userData);
  const QelScipRequestContent* content = QelScipRequestGetContent(QelScipRequestOfMessage(request));
  const QelScipCommands* commands = content != nullptr ? QelScipRequestContentGetCommands(content) : nullptr;
  if (commands == nullptr) {
    QelRemoteEntitySendResponse(entity, nullptr, transaction);
    return;
  }
  if (QelLogIsEnabled(QEL_LOGLEVEL_Info, SignalingCategory()))
    QelScipSignalingStackLogCommands_(commands, "<---", QelTransactionGetNumber(transaction));
  if (core->relaying && QelScipCommandsAttrsGetToAttr(QelScipCommandsGetAttributes(commands)) != nullptr) {
    if (!QelScipSignalingStackProcessRelayedMessage(core, entity, transaction, QelScipRequestOfMessage(request)))
      QelRemoteEntitySendResponse(entity, nullptr, transaction);
    return;
  }
  QelScipSignalingStackProcessCommands(core, entity, transaction, commands);
}

QelBool QelScipSignalingStackProcessRelayedMessage(QelScipSignalingCore* core, QelRemoteEntity* entity,
                                                   QelTransaction* transaction, const QelScipRequest* request) {
  const QelScipCommands* commands = QelScipRequestContentGetCommands(QelScipRequestGetContent(request));
  const QelString* fromAttribute = QelScipCommandsAttrsGetFromAttr(QelScipCommandsGetAttributes(commands));
  const QelString* fromElement = QelScipCommandsContentGetFrom(QelScipCommandsGetContent(commands));
  const char* key = fromAttribute != nullptr ? QelStringCStr(fromAttribute)
                    : fromElement != nullptr ? QelStringCStr(fromElement)
                                             : "";
  QelScipServerSignalingConnector* connector = QelScipSignalingStackFindRegistration_(core, key);
  if (connector == nullptr) return false;
  QelBool handled = false;
  if (connector->entity != entity) {
    QEL_LOG(QEL_LOGLEVEL_Warning, SignalingCategory(), "%s is attempting to spoof %s. Request ignored.",
            QelRemoteEntityGetRemoteUri(entity), key);
  } else {
    handled = QelScipServerConnectorForward_(connector, transaction, request);
  }
  QelScipRefCountedRelease(&connector->base);
  return handled;
}

void QelScipSignalingStackProcessCommands(QelScipSignalingCore* core, QelRemoteEntity* entity,
                                          QelTransaction* transaction, const QelScipCommands* commands) {
  const QelScipCommandsAttrs* attributes = QelScipCommandsGetAttributes(commands);
  const QelScipCommandsContent* content = QelScipCommandsGetContent(commands);
  const QelString* fromAttribute = QelScipCommandsAttrsGetFromAttr(attributes);
  const QelString* fromElement = content != nullptr ? QelScipCommandsContentGetFrom(content) : nullptr;
  const QelString* to = QelScipCommandsAttrsGetToAttr(attributes);
  QelScipCommandOrigin origin;
  origin.from = fromAttribute != nullptr ? QelStringCStr(fromAttribute)
                : fromElement != nullptr ? QelStringCStr(fromElement)
                                         : "";
  origin.to = to != nullptr ? QelStringCStr(to) : nullptr;
  origin.noFrom = fromAttribute == nullptr;
  const bool stopsOnFailure = StopsOnFailure(QelScipCommandsAttrsGetAtomic(attributes));
  const QelVector_QelScipCommand* list = content != nullptr ? QelScipCommandsContentGetCommand(content) : nullptr;
  QelVector_QelScipReply replies;
  if (list == nullptr || QelVector_QelScipReplyConstruct(&replies, core->allocator) == nullptr) {
    QelRemoteEntitySendResponse(entity, nullptr, transaction);
    return;
  }
  bool built = true;
  for (const QelScipCommand* command = list->begin; command != list->end && built; ++command) {
    QelScipReply reply;
    if (!QelScipSignalingStackProcessCommand_(core, entity, &origin, command, &reply)) {
      built = false;
      break;
    }
    const QelUint code = *QelScipReplyAttrsGetResult(QelScipReplyGetAttributes(&reply));
    built = QelVector_QelScipReplyPushBack(&replies, &reply);
    QelScipReplyDestruct(&reply);
    if (code != QEL_SCIPREPLY_Ok && stopsOnFailure) break;
  }
  const QelScipCommandContent* first = list->begin != list->end ? QelScipCommandGetContent(list->begin) : nullptr;
  if (!built || !SendReplies(core, entity, transaction, commands, &replies,
                             first != nullptr ? QelScipCommandContentGetKind(first) : 0))
    QelRemoteEntitySendResponse(entity, nullptr, transaction);
  QelVector_QelScipReplyDestruct(&replies);
}

QelBool QelScipSignalingStackProcessCommand_(QelScipSignalingCore* core, QelRemoteEntity* entity,
                                             const QelScipCommandOrigin* origin, const QelScipCommand* command,
                                             QelScipReply* reply) {
  const DialogIds ids = IdsOf(command);
  QelUint code = QEL_SCIPREPLY_Ok;
  bool created = false;
  QelScipDialog* dialog = DialogFor(core, entity, *origin, command, ids, &code, &created);
  if (QelScipReplyConstructWithResult(reply, dialog != nullptr ? QEL_SCIPREPLY_Ok : code, core->allocator) == nullptr) {
    if (dialog != nullptr) QelScipRefCountedRelease(dialog->owner);
    return false;
  }
  if (dialog == nullptr) {
    // Errors carry the command's own header back.
    const QelProtocolHeaderInfo* header = QelScipCommandGetHeaderInfo(command);
    if (header != nullptr) QelScipReplySetHeaderInfo(reply, header);
    return true;
  }
  if (SetReplyIds(reply, QelScipDialogGetRemoteId(dialog), dialog->localId, core->allocator))
    dialog->requestHandler(dialog, origin->from, command, reply);
  else
    QelScipReplySetResult(reply, QEL_SCIPREPLY_MiscServerError);
  QelScipDialogNotifyAlive(dialog);
  // A dialog that a refused command opened would otherwise stay in the table
  // for good: nothing else ever names it.
  if (created && *QelScipReplyAttrsGetResult(QelScipReplyGetAttributes(reply)) != QEL_SCIPREPLY_Ok)
    QelScipSignalingStackRemoveDialog_(core, dialog->localId);
  QelScipRefCountedRelease(dialog->owner);
  return true;
}

// Relaying between registered users: a request of one user addressed to
// another goes to the other's entity under both users' identifiers, and its
// answer comes back on the transaction that carried the request.
#include "ScipSignaling/QelScipServerConnector.h"
#include "ScipSignaling/QelScipSignalingCore.h"

namespace {

struct RelayedRequest {
  QelTransaction* transaction;  // the sender's, answered once the target answered
  QelRemoteEntity* sender;      // one reference
  QelString senderUser;
  QelAllocator* allocator;
};

void Finish(RelayedRequest* relayed) {
  QelRemoteEntityRelease(relayed->sender);
  QelStringDestruct(&relayed->senderUser);
  QelAllocatorDeallocate(relayed->allocator, relayed, sizeof *relayed);
}

// The target's answer, addressed back to the sender.
bool BuildAnswer(const QelScipResponse* received, const QelString* senderUser, QelScipResponse* answer) {
  if (QelScipResponseConstructCopy(answer, received) == nullptr) return false;
  const QelScipResponseContent* content = QelScipResponseGetContent(answer);
  const QelScipReplies* replies = content != nullptr ? QelScipResponseContentGetReplies(content) : nullptr;
  QelScipReplies addressed;
  bool built = replies != nullptr && QelScipRepliesConstructCopy(&addressed, replies) != nullptr;
  if (built) {
    built = QelScipRepliesSetTo(&addressed, senderUser) != nullptr &&
            QelScipResponseSetReplies(answer, &addressed) != nullptr;
    QelScipRepliesDestruct(&addressed);
  }
  if (!built) QelScipResponseDestruct(answer);
  return built;
}

void OnRelayedResponse(QelTransaction*, void* message, void* data) {
  auto* relayed = static_cast<RelayedRequest*>(data);
  QelScipResponse answer;
  if (message != nullptr && BuildAnswer(QelScipResponseOfMessage(message), &relayed->senderUser, &answer)) {
    QelScipResponseTransactionMessage reply;
    QelScipResponseTransactionMessageConstruct(&reply, &answer);
    QelRemoteEntitySendResponse(relayed->sender, &reply.base, relayed->transaction);
    QelScipResponseDestruct(&answer);
  } else {
    QelRemoteEntitySendResponse(relayed->sender, nullptr, relayed->transaction);
  }
  Finish(relayed);
}

// The commands as the target receives them: from the sender's user, to the
// target's.
bool BuildRelayedRequest(const QelScipRequest* request, const QelString* senderUser, const QelString* targetUser,
                         QelAllocator* allocator, QelScipRequest* relayed) {
  const QelScipCommands* commands = QelScipRequestContentGetCommands(QelScipRequestGetContent(request));
  QelScipCommands addressed;
  if (QelScipCommandsConstructCopy(&addressed, commands) == nullptr) return false;
  bool built = QelScipCommandsSetFrom(&addressed, senderUser) != nullptr &&
               QelScipCommandsSetToAttr(&addressed, targetUser) != nullptr &&
               QelScipRequestConstructWithCommandsTransactionId(relayed, &addressed, 0, allocator) != nullptr;
  QelScipCommandsDestruct(&addressed);
  return built;
}

}  // namespace

QelBool QelScipServerConnectorForward_(QelScipServerSignalingConnector* connector, QelTransaction* transaction,
                                       const QelScipRequest* request) {
  QelScipDialogMarkTraffic(&connector->dialog);
  QelAllocator* allocator = connector->allocator;
  auto* relayed = static_cast<RelayedRequest*>(QelAllocatorAllocate(allocator, sizeof(RelayedRequest)));
  if (relayed == nullptr) return false;
  if (QelStringConstructDefault(&relayed->senderUser, allocator) == nullptr) {
    QelAllocatorDeallocate(allocator, relayed, sizeof *relayed);
    return false;
  }
  QelMutexLock(&connector->lock);
  QelScipRegistrationListener* listener = connector->listener;
  const bool copied = QelStringAssign(&relayed->senderUser, &connector->userId) != nullptr;
  QelMutexUnlock(&connector->lock);
  relayed->transaction = transaction;
  relayed->sender = connector->entity;
  relayed->allocator = allocator;
  QelRemoteEntityAddReference(relayed->sender);

  const QelString* to = QelScipCommandsAttrsGetToAttr(
      QelScipCommandsGetAttributes(QelScipRequestContentGetCommands(QelScipRequestGetContent(request))));
  QelScipServerSignalingConnector* target = nullptr;
  bool sent = false;
  if (copied && listener != nullptr && to != nullptr &&
      listener->ops->route(listener, &connector->handle, QelStringCStr(&relayed->senderUser), QelStringCStr(to),
                           &target) &&
      target != nullptr) {
    QelString targetUser;
    if (QelStringConstructDefault(&targetUser, allocator) != nullptr) {
      QelMutexLock(&target->lock);
      const bool named = QelStringAssign(&targetUser, &target->userId) != nullptr;
      QelMutexUnlock(&target->lock);
      QelScipRequest forwarded;
      if (named && BuildRelayedRequest(request, &relayed->senderUser, &targetUser, allocator, &forwarded)) {
        sent = QelScipSignalingStackSendRequest_(connector->core, target->entity, &forwarded, OnRelayedResponse,
                                                 relayed) != nullptr;
        QelScipRequestDestruct(&forwarded);
      }
      QelStringDestruct(&targetUser);
    }
  }
  if (!sent) Finish(relayed);
  return sent;
}

// The client registration dialog: the dialog a log-in registers on, kept
// alive by its refresher with empty register commands, and ended by the
// server's terminate.
#include "Os/QelLog.h"
#include "ScipSignaling/Private/QelScipSignalingLog.h"
#include "ScipSignaling/QelScipSignalingConnection.h"
#include "ScipSignaling/QelScipSignalingDispatch.h"
#include "ScipSignaling/QelScipSignalingStack.h"

namespace {

QelScipRegistrationDialog* RegistrationOf(QelScipDialog* dialog) {
  return reinterpret_cast<QelScipRegistrationDialog*>(dialog->owner);
}

void Destroy(QelScipRefCounted* base) {
  auto* registration = reinterpret_cast<QelScipRegistrationDialog*>(base);
  QelScipDialogDestruct(&registration->dialog);
  QelAllocatorDeallocate(registration->allocator, registration, sizeof *registration);
}

void ProcessCommand(QelScipDialog* dialog, const char*, const QelScipCommand* command, QelScipReply* reply) {
  const QelScipCommandContent* content = QelScipCommandGetContent(command);
  if (content != nullptr && QelScipCommandContentGetKind(content) == QEL_SCIPCOMMAND_Terminate) {
    QelScipSignalingConnectionDropped_(RegistrationOf(dialog)->connection, QEL_SIGNALINGCONNECTION_ServerEnded);
    return;
  }
  QelScipReplySetResult(reply, QEL_SCIPREPLY_MiscClientError);
}

bool SetEmptyRegisterAsRefresh(QelScipDialog* dialog, QelAllocator* allocator) {
  QelScipRegister command;
  if (QelScipRegisterConstruct(&command, allocator) == nullptr) return false;
  QelScipCommandContent content;
  bool set = QelScipCommandContentConstructWithRegister(&content, &command, allocator) != nullptr;
  if (set) {
    set = QelScipDialogSetRefreshCommand(dialog, &content);
    QelScipCommandContentDestruct(&content);
  }
  QelScipRegisterDestruct(&command);
  return set;
}

}  // namespace

QelScipRegistrationDialog* QelScipRegistrationDialogCreate(QelScipSignalingStack* stack, QelUint localId,
                                                           QelRemoteEntity* entity, const char* identity,
                                                           QelScipSignalingConnection* connection,
                                                           QelAllocator* allocator) {
  auto* registration =
      static_cast<QelScipRegistrationDialog*>(QelAllocatorAllocate(allocator, sizeof(QelScipRegistrationDialog)));
  if (registration == nullptr) return nullptr;
  QelScipRefCountedConstruct(&registration->base, Destroy);
  registration->stack = stack;
  registration->connection = connection;
  registration->allocator = allocator;
  if (QelScipDialogConstruct(&registration->dialog, localId, &registration->base, entity, identity, nullptr,
                             &stack->core, ProcessCommand, allocator) == nullptr) {
    QelAllocatorDeallocate(allocator, registration, sizeof *registration);
    return nullptr;
  }
  if (!SetEmptyRegisterAsRefresh(&registration->dialog, allocator)) {
    QelScipDialogDestruct(&registration->dialog);
    QelAllocatorDeallocate(allocator, registration, sizeof *registration);
    return nullptr;
  }
  return registration;
}

QelScipRegistrationDialog* QelScipSignalingStackCreateRegistrationDialog_(QelScipSignalingCore* core,
                                                                          QelRemoteEntity* entity, const char* identity,
                                                                          QelScipSignalingConnection* connection) {
  QelScipSignalingStack* stack = connection->handle.owner;
  QelScipRegistrationDialog* registration = QelScipRegistrationDialogCreate(
      stack, QelScipSignalingStackNextDialogId_(core), entity, identity, connection, core->allocator);
  if (registration == nullptr) return nullptr;
  if (!QelScipSignalingStackAddDialog_(core, &registration->dialog)) {
    QelScipRefCountedRelease(&registration->base);
    return nullptr;
  }
  return registration;
}

#include "ScipSignaling/QelScipSignalingStack.h"

#include "Net/QelTransportCalls.h"
#include "Os/QelLog.h"
#include "ScipSignaling/Private/QelScipSignalingLog.h"
#include "ScipSignaling/QelScipSessionDialog.h"
#include "ScipSignaling/QelScipSignalingDispatch.h"

namespace {

using qel::scip::SignalingCategory;

QelScipSignalingStack* StackOf(QelSignalingStackHandle* handle) { return handle->owner; }

QelSizeT AnswerZero(QelSignalingStackHandle*) { return 0; }

QelSignalingConnectionHandle* Connection(QelSignalingStackHandle* handle) {
  return &StackOf(handle)->connection.handle;
}

void* SessionAcceptor(QelSignalingStackHandle* handle) { return &StackOf(handle)->acceptor; }

void* CreateSession(QelSignalingStackHandle* handle, const char* remoteName, const QelUri* remote,
                    const QelTransportAddress* address) {
  QelScipSignalingStack* stack = StackOf(handle);
  QelScipSignalingCore* core = &stack->core;
  QelString user;
  if (QelStringConstructDefault(&user, core->allocator) == nullptr) return nullptr;
  QelScipSessionDialog* session = nullptr;
  if (QelScipSignalingConnectionGetRegisteredUser_(&stack->connection, &user)) {
    QelRemoteEntity* entity = QelScipSignalingConnectionGetServer_(&stack->connection);
    if (entity == nullptr) entity = QelScipSignalingStackGetRemote_(core, remote, address);
    if (entity != nullptr) {
      session = QelScipSignalingStackCreateSessionDialog_(core, entity, QelStringCStr(&user), remoteName, false);
      QelRemoteEntityRelease(entity);
    }
  }
  QelStringDestruct(&user);
  return session != nullptr ? &session->handle : nullptr;
}

void* CreateVuduTunnelRemote(QelSignalingStackHandle* handle, void* session, void*, void*, const char* name,
                             const char* resource) {
  QelScipVuduStack* vudu = StackOf(handle)->core.vudu;
  return vudu != nullptr ? vudu->ops->createTunnelRemote(vudu, name, session, resource) : nullptr;
}

void* CreateVuduSubscriber(QelSignalingStackHandle* handle, void*, const QelUri* peer,
                           const QelTransportAddress* address, void*, QelTimerManager* timerManager) {
  QelScipSignalingStack* stack = StackOf(handle);
  QelScipVuduStack* vudu = stack->core.vudu;
  if (vudu == nullptr) return nullptr;
  QelRemoteEntity* entity = QelScipSignalingConnectionGetServer_(&stack->connection);
  if (entity == nullptr) entity = QelScipSignalingStackGetRemote_(&stack->core, peer, address);
  if (entity == nullptr) return nullptr;
  void* subscriber = vudu->ops->createSubscriber(vudu, entity, timerManager);
  QelRemoteEntityRelease(entity);
  return subscriber;
}

void SetSessionListener(QelSignalingStackHandle* handle, QelSignalingStackListener* listener) {
  QelScipSessionAcceptor* acceptor = &StackOf(handle)->acceptor;
  qel::MutexLock lock(&acceptor->lock);
  acceptor->listener = listener;
}

void SetVuduField(QelSignalingStackHandle* handle, QelUint field, void* value, void* context) {
  QelScipVuduStack* vudu = StackOf(handle)->core.vudu;
  if (vudu != nullptr) vudu->ops->setListenerField(vudu, field, value, context);
}
void SetVuduField0(QelSignalingStackHandle* handle, void* value) {
  SetVuduField(handle, QEL_SCIPVUDUFIELD_First, value, nullptr);
}
void SetVuduField1(QelSignalingStackHandle* handle, void* value) {
  SetVuduField(handle, QEL_SCIPVUDUFIELD_Second, value, nullptr);
}
void SetVuduField2(QelSignalingStackHandle* handle, void* value) {
  SetVuduField(handle, QEL_SCIPVUDUFIELD_Third, value, handle);
}

const QelSignalingStackInterface kInterface = {
    Connection, SessionAcceptor, AnswerZero, AnswerZero,           CreateSession, AnswerZero, CreateVuduTunnelRemote,
    AnswerZero, AnswerZero,      AnswerZero, CreateVuduSubscriber, AnswerZero,    AnswerZero, SetSessionListener,
    AnswerZero, SetVuduField0,   AnswerZero, SetVuduField1,        SetVuduField2, AnswerZero, AnswerZero,
    AnswerZero, AnswerZero,      AnswerZero, AnswerZero,           AnswerZero,    AnswerZero, AnswerZero,
};

void RemoveFromServedStacks(QelScipSignalingStack* stack) {
  QelScipSignalingCore* core = &stack->core;
  qel::MutexLock lock(&core->stacksLock);
  for (QelSizeT i = 0; i < QelVector_QelVoidPtrSize(&core->stacks); ++i) {
    if (*QelVector_QelVoidPtrAt(&core->stacks, i) == stack) {
      QelVector_QelVoidPtrErase(&core->stacks, QelVector_QelVoidPtrAt(&core->stacks, i));
      return;
    }
  }
}

void Destroy(QelScipRefCounted* base) {
  auto* stack = reinterpret_cast<QelScipSignalingStack*>(base);
  QelAllocator* allocator = stack->core.allocator;
  RemoveFromServedStacks(stack);
  QelScipSignalingStackStop(stack);
  QelScipSignalingConnectionClose_(&stack->connection);
  QelMutexDestruct(&stack->acceptor.lock);
  QelScipSignalingConnectionDestruct(&stack->connection);
  QelScipSignalingCoreDestruct(&stack->core);
  QelAllocatorDeallocate(allocator, stack, sizeof *stack);
}

}  // namespace

QelScipSignalingStack* QelScipSignalingStackCreate(const char* localUri, QelTimerManager* timerManager,
                                                   QelAllocator* allocator) {
  auto* stack = static_cast<QelScipSignalingStack*>(QelAllocatorAllocate(allocator, sizeof(QelScipSignalingStack)));
  if (stack == nullptr) return nullptr;
  QelScipRefCountedConstruct(&stack->base, Destroy);
  stack->handle = QelSignalingStackHandle{stack, &kInterface};
  QelScipSignalingCore* core = &stack->core;
  if (QelScipSignalingCoreConstruct(core, timerManager, allocator) == nullptr) {
    QelAllocatorDeallocate(allocator, stack, sizeof *stack);
    return nullptr;
  }
  core->transactionStack.requestCallback = QelScipSignalingStackOnRequest_;
  bool built = true;
  if (QelScipVuduStackFactory factory = QelScipSignalingGetVuduStackFactory(); factory != nullptr) {
    core->vudu = factory(stack, timerManager, allocator);
    built = core->vudu != nullptr;
  }
  if (built) built = QelScipSignalingConnectionConstruct(&stack->connection, stack, localUri, core, allocator);
  if (built) {
    stack->acceptor.stack = stack;
    stack->acceptor.listener = nullptr;
    stack->acceptor.allocator = allocator;
    built = QelMutexConstruct(&stack->acceptor.lock) != nullptr;
    if (built) {
      built = QelVector_QelVoidPtrPushBack(&core->stacks, reinterpret_cast<QelVoidPtr*>(&stack));
      if (!built) QelMutexDestruct(&stack->acceptor.lock);
    }
    if (!built) QelScipSignalingConnectionDestruct(&stack->connection);
  }
  if (!built) {
    QelScipSignalingCoreDestruct(core);
    QelAllocatorDeallocate(allocator, stack, sizeof *stack);
    return nullptr;
  }
  return stack;
}

QelScipSignalingStack* QelScipSignalingStackCreateRelay(const char* localUri, QelTimerManager* timerManager,
                                                        QelAllocator* allocator) {
  QelScipSignalingStack* stack = QelScipSignalingStackCreate(localUri, timerManager, allocator);
  if (stack != nullptr) stack->core.relaying = 1;
  return stack;
}

void QelScipSignalingStackAddReference(QelScipSignalingStack* stack) { QelScipRefCountedAddReference(&stack->base); }

void QelScipSignalingStackRelease(QelScipSignalingStack* stack) { QelScipRefCountedRelease(&stack->base); }

QelSignalingStackHandle* QelScipSignalingStackGetInterface(QelScipSignalingStack* stack) { return &stack->handle; }

QelBool QelScipSignalingStackAddListener(QelScipSignalingStack* stack, const QelUri* uri,
                                         const QelTransportAddress* address) {
  QelScipSignalingCore* core = &stack->core;
  QelString text;
  if (QelStringConstructDefault(&text, core->allocator) == nullptr) return false;
  if (!QelUriFormat(uri, &text, true)) {
    QelStringDestruct(&text);
    return false;
  }
  QelTransport* transport = address->plugIn;
  const bool reliable = QelTransportIsReliable(transport);
  QelProtocolStackAddTransport(&core->transactionStack, transport,
                               reliable ? &core->reliableConfig : &core->unreliableConfig);
  QelTransportSocketBase* socket =
      QelProtocolStackAddListener(&core->transactionStack, QelStringCStr(&text), transport, address);
  if (socket == nullptr) {
    QEL_LOG(QEL_LOGLEVEL_Error, SignalingCategory(), "Could not bind to SCIP signaling address %s. (Port in use?)",
            QelStringCStr(&text));
    QelStringDestruct(&text);
    return false;
  }
  QEL_LOG(QEL_LOGLEVEL_Debug, SignalingCategory(), "Added listener: %s", QelStringCStr(&text));
  if (core->socketOption != -1 && socket->table->SetPrecedence != nullptr)
    socket->table->SetPrecedence(socket, core->socketOption);
  if (!core->tunnelAdded) {
    core->tunnelAdded = 1;
    if (core->vudu != nullptr) core->vudu->ops->addTunnel(core->vudu, uri);
  }
  QelStringDestruct(&text);
  return true;
}

QelBool QelScipSignalingStackStart(QelScipSignalingStack* stack) {
  QelScipVuduStack* vudu = stack->core.vudu;
  if (vudu != nullptr && !vudu->ops->start(vudu)) return false;
  if (QelProtocolStackStart(&stack->core.transactionStack)) return true;
  if (vudu != nullptr) vudu->ops->stop(vudu);
  return false;
}

void QelScipSignalingStackStop(QelScipSignalingStack* stack) {
  QelProtocolStackStop(&stack->core.transactionStack);
  if (stack->core.vudu != nullptr) stack->core.vudu->ops->stop(stack->core.vudu);
}

QelBool QelScipSignalingStackSetServer(QelScipSignalingStack* stack, const QelUri* server,
                                       const QelTransportAddress* address, const QelLoginCredentials* credentials) {
  QelRemoteEntity* entity = QelScipSignalingStackGetRemote_(&stack->core, server, address);
  if (entity == nullptr) return false;
  const QelBool set = QelScipSignalingConnectionSetServer_(&stack->connection, entity, credentials);
  QelRemoteEntityRelease(entity);
  return set;
}

QelBool QelScipSignalingStackClearServer(QelScipSignalingStack* stack) {
  return QelScipSignalingConnectionClearServer_(&stack->connection);
}

void QelScipSignalingStackSetSocketOption(QelScipSignalingStack* stack, QelInt value) {
  stack->core.socketOption = value;
}

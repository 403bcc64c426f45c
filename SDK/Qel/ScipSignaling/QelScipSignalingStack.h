// The SCIP signalling endpoint. It owns a transaction stack that speaks SCIP,
// listens on transport addresses, routes every received command to the dialog
// its header names (creating registration and subscription dialogs for the
// commands that open one), answers every request with one reply per command,
// and embeds the client registration connection and a VUDU stack. Embedding
// code reaches it through its operation table.
#pragma once

#include "Client/Model/QelLoginCredentials.h"
#include "Net/QelTransportAddress.h"
#include "Os/QelAllocator.h"
#include "Os/QelMutex.h"
#include "Os/QelTimer.h"
#include "ScipSignaling/QelScipRefCounted.h"
#include "ScipSignaling/QelScipSignalingConnection.h"
#include "ScipSignaling/QelScipSignalingCore.h"
#include "Utils/QelUri.h"

struct QelScipSignalingStack;
struct QelSignalingStackInterface;

struct QelSignalingStackHandle {
  QelScipSignalingStack* owner;
  const QelSignalingStackInterface* table;
};

// Decides on new incoming sessions: 0 accepts, 1 to 5 refuse.
struct QelSignalingStackListener;
struct QelSignalingStackListenerOps {
  QelInt (*sessionInitiated)(QelSignalingStackListener* listener, void* session, QelBool focus);
};
struct QelSignalingStackListener {
  const QelSignalingStackListenerOps* ops;
};

// The operations whose meaning the embedding code settles answer 0 here.
typedef QelSizeT (*QelSignalingStackDefaultOperation)(QelSignalingStackHandle* stack);

struct QelSignalingStackInterface {
  QelSignalingConnectionHandle* (*connection)(QelSignalingStackHandle* stack);
  void* (*sessionAcceptor)(QelSignalingStackHandle* stack);
  QelSignalingStackDefaultOperation operation2;
  QelSignalingStackDefaultOperation operation3;
  // A QelSignalingSessionHandle with one reference for the caller, given
  // back with QelScipSessionDialogRelease; null unless logged in.
  void* (*createSession)(QelSignalingStackHandle* stack, const char* remoteName, const QelUri* remote,
                         const QelTransportAddress* address);
  QelSignalingStackDefaultOperation operation5;
  void* (*createVuduTunnelRemote)(QelSignalingStackHandle* stack, void* session, void* unused1, void* unused2,
                                  const char* name, const char* resource);
  QelSignalingStackDefaultOperation operation7;
  QelSignalingStackDefaultOperation operation8;
  QelSignalingStackDefaultOperation operation9;
  void* (*createVuduSubscriber)(QelSignalingStackHandle* stack, void* unused1, const QelUri* peer,
                                const QelTransportAddress* address, void* unused2, QelTimerManager* timerManager);
  QelSignalingStackDefaultOperation operation11;
  QelSignalingStackDefaultOperation operation12;
  void (*setSessionListener)(QelSignalingStackHandle* stack, QelSignalingStackListener* listener);
  QelSignalingStackDefaultOperation operation14;
  void (*setVuduField0)(QelSignalingStackHandle* stack, void* value);
  QelSignalingStackDefaultOperation operation16;
  void (*setVuduField1)(QelSignalingStackHandle* stack, void* value);
  void (*setVuduField2)(QelSignalingStackHandle* stack, void* value);
  QelSignalingStackDefaultOperation operation19;
  QelSignalingStackDefaultOperation operation20;
  QelSignalingStackDefaultOperation operation21;
  QelSignalingStackDefaultOperation operation22;
  QelSignalingStackDefaultOperation operation23;
  QelSignalingStackDefaultOperation operation24;
  QelSignalingStackDefaultOperation operation25;
  QelSignalingStackDefaultOperation operation26;
  QelSignalingStackDefaultOperation operation27;
};

struct QelScipSessionAcceptor {
  QelScipSignalingStack* stack;
  QelMutex lock;
  QelSignalingStackListener* listener;  // null until set
  QelAllocator* allocator;
};

struct QelScipSignalingStack {
  QelScipRefCounted base;
  QelSignalingStackHandle handle;
  QelScipSignalingCore core;
  QelScipSignalingConnection connection;
  QelScipSessionAcceptor acceptor;
};

// Null when something cannot be built. The caller holds the one reference.
QelScipSignalingStack* QelScipSignalingStackCreate(const char* localUri, QelTimerManager* timerManager,
                                                   QelAllocator* allocator);
// A stack that also relays requests between the users registered with it.
QelScipSignalingStack* QelScipSignalingStackCreateRelay(const char* localUri, QelTimerManager* timerManager,
                                                        QelAllocator* allocator);
void QelScipSignalingStackAddReference(QelScipSignalingStack* stack);
void QelScipSignalingStackRelease(QelScipSignalingStack* stack);
QelSignalingStackHandle* QelScipSignalingStackGetInterface(QelScipSignalingStack* stack);

QelBool QelScipSignalingStackAddListener(QelScipSignalingStack* stack, const QelUri* uri,
                                         const QelTransportAddress* address);
QelBool QelScipSignalingStackStart(QelScipSignalingStack* stack);
void QelScipSignalingStackStop(QelScipSignalingStack* stack);
QelBool QelScipSignalingStackSetServer(QelScipSignalingStack* stack, const QelUri* server,
                                       const QelTransportAddress* address, const QelLoginCredentials* credentials);
QelBool QelScipSignalingStackClearServer(QelScipSignalingStack* stack);
void QelScipSignalingStackSetSocketOption(QelScipSignalingStack* stack, QelInt value);

// The dialog a peer's subscribe opens. This endpoint offers no subscription
// service: the stack's subscription hook never supplies a handler, so every
// subscribe is answered 501 and its dialog ends at once.
#pragma once

#include "Os/QelMutex.h"
#include "Os/QelString.h"
#include "Os/QelStringVector.h"
#include "ScipSignaling/QelScipDialog.h"
#include "ScipSignaling/QelScipRefCounted.h"

struct QelScipSubscriptionDialog;
struct QelScipSubscriptionInterface;

struct QelScipSubscriptionHandle {
  QelScipSubscriptionDialog* owner;
  const QelScipSubscriptionInterface* table;
};

struct QelScipSubscriptionInterface {
  QelBool (*notify)(QelScipSubscriptionHandle* subscription, const char* resource, const char* event);
  void (*end)(QelScipSubscriptionHandle* subscription);
};

// What a subscription handler is told; supplied by the subscription hook.
struct QelScipSubscriptionHandler;
struct QelScipSubscriptionHandlerOps {
  void (*ended)(QelScipSubscriptionHandler* handler, QelScipSubscriptionHandle* subscription);
};
struct QelScipSubscriptionHandler {
  const QelScipSubscriptionHandlerOps* ops;
};

enum QelScipSubscriptionState : QelInt {
  QEL_SCIPSUBSCRIPTION_New = 0,
  QEL_SCIPSUBSCRIPTION_Subscribed = 1,
  QEL_SCIPSUBSCRIPTION_Ended = 2,
};

struct QelScipSubscriptionDialog {
  QelScipRefCounted base;
  QelScipSubscriptionHandle handle;
  QelMutex lock;
  QelMutex handlerLock;
  QelScipDialog dialog;
  QelString subscriber;
  QelString package;
  QelVector_QelString resources;
  QelInt state;                         // a QelScipSubscriptionState
  QelScipSubscriptionHandler* handler;  // null: none supplied
  QelScipSignalingCore* core;
  QelAllocator* allocator;
};

// The entity tag notify commands carry.
extern const char QEL_SCIPSUBSCRIPTION_ENTITY_TAG[];

// Asks the stack for the handler of a new subscription and its result (0
// keeps the subscription, 1 to 5 refuse it); false when no handler is
// supplied, which this endpoint never does.
QelBool QelScipSignalingStackSubscriptionHook_(QelScipSignalingCore* core, QelScipSubscriptionHandle* subscription,
                                               const char* subscriber, const char* package,
                                               const QelVector_QelString* resources,
                                               QelScipSubscriptionHandler** handler, QelInt* result);
void QelScipSubscriptionEnd_(QelScipSubscriptionDialog* subscription);

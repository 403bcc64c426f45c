// How a SCIP stack answers what arrives: every request's commands go, in
// order, to the dialogs their headers name, or open a dialog of their kind;
// the request is answered with one reply per command. And the factories of
// the dialogs a stack keeps.
#pragma once

#include "Scip/QelScip.h"
#include "ScipSignaling/QelScipSignalingCore.h"
#include "Signaling/QelProtocolStack.h"
#include "Signaling/QelRemoteEntity.h"

struct QelScipRegistrationDialog;
struct QelScipServerSignalingConnector;
struct QelScipSignalingConnection;
struct QelScipSubscriptionDialog;

// The transaction stack's request callback; the user data is the core.
void QelScipSignalingStackOnRequest_(QelProtocolStack* stack, QelRemoteEntity* entity, QelTransaction* transaction,
                                     void* request, void* core);
// A request of a relaying core addressed to another user: passed on when
// its sender is the registered user it names; false when it is not handled.
QelBool QelScipSignalingStackProcessRelayedMessage(QelScipSignalingCore* core, QelRemoteEntity* entity,
                                                   QelTransaction* transaction, const QelScipRequest* request);
void QelScipSignalingStackProcessCommands(QelScipSignalingCore* core, QelRemoteEntity* entity,
                                          QelTransaction* transaction, const QelScipCommands* commands);
// Who sent a request's commands: the "from" attribute, else the "from"
// element; the "to" attribute or null; whether the attribute was missing.
struct QelScipCommandOrigin {
  const char* from;
  const char* to;
  QelBool noFrom;
};

// Fills the reply (constructed by the call) for one command.
QelBool QelScipSignalingStackProcessCommand_(QelScipSignalingCore* core, QelRemoteEntity* entity,
                                             const QelScipCommandOrigin* origin, const QelScipCommand* command,
                                             QelScipReply* reply);

// Each takes the next dialog identifier, builds the dialog and enters it in
// the dialog table; the dialog comes with one reference for the caller, or
// null.
QelScipRegistrationDialog* QelScipSignalingStackCreateRegistrationDialog_(QelScipSignalingCore* core,
                                                                          QelRemoteEntity* entity, const char* identity,
                                                                          QelScipSignalingConnection* connection);
QelScipServerSignalingConnector* QelScipSignalingStackCreateServerConnector_(QelScipSignalingCore* core,
                                                                             QelRemoteEntity* entity, const char* from);
QelScipSubscriptionDialog* QelScipSignalingStackCreateSubscriptionDialog_(QelScipSignalingCore* core,
                                                                          QelRemoteEntity* entity);

// The server side of SCIP registration: the dialog a peer's register opens.
// The embedding code's registration listener authorizes the credentials; an
// authorized peer gets a registerAck, is entered in the stack's registration
// table under its user identifier and is reported alive while its refreshes
// arrive, until it unregisters or the server terminates it.
#pragma once

#include "Client/Model/QelLoginCredentials.h"
#include "Os/QelMutex.h"
#include "Os/QelString.h"
#include "ScipSignaling/QelScipDialog.h"
#include "ScipSignaling/QelScipRefCounted.h"
#include "Session/QelRegistrationTokens.h"

struct QelScipServerSignalingConnector;
struct QelScipServerConnectorInterface;
struct QelScipSignalingCore;

struct QelScipServerConnectorHandle {
  QelScipServerSignalingConnector* owner;
  const QelScipServerConnectorInterface* table;
};

// Reasons the server ends a registration with.
enum QelScipServerTerminateReason : QelInt {
  QEL_SCIPSERVERTERMINATE_Reason0 = 0,  // code 901
  QEL_SCIPSERVERTERMINATE_Reason1 = 1,  // code 902
  QEL_SCIPSERVERTERMINATE_Reason2 = 2,  // code 903
};

struct QelScipServerConnectorInterface {
  void (*operation0)(QelScipServerConnectorHandle* connector);
  void (*operation1)(QelScipServerConnectorHandle* connector);
  void (*terminate)(QelScipServerConnectorHandle* connector, QelInt reason);
};

// What authorization answers.
enum QelScipAuthorizeResult : QelInt {
  QEL_SCIPAUTHORIZE_Accept = 0,
  QEL_SCIPAUTHORIZE_Refuse = 1,
  QEL_SCIPAUTHORIZE_ShuttingDown = 2,
  QEL_SCIPAUTHORIZE_Failure = 3,
};

struct QelScipRegistrationListener;
struct QelScipRegistrationListenerOps {
  // Fills the user identifier and the tokens when it accepts.
  QelInt (*authorize)(QelScipRegistrationListener* listener, QelScipServerConnectorHandle* connector,
                      const QelLoginCredentials* credentials, QelString* userId, QelRegistrationTokens* tokens);
  void (*unregistered)(QelScipRegistrationListener* listener, QelScipServerConnectorHandle* connector,
                       const char* userId);
  QelBool (*route)(QelScipRegistrationListener* listener, QelScipServerConnectorHandle* connector,
                   const char* senderUserId, const char* addressedUser, QelScipServerSignalingConnector** target);
  void (*peerAlive)(QelScipRegistrationListener* listener, QelScipServerConnectorHandle* connector, const char* userId);
};
struct QelScipRegistrationListener {
  const QelScipRegistrationListenerOps* ops;
};

enum QelScipServerConnectorState : QelInt {
  QEL_SCIPSERVERCONNECTOR_New = 0,
  QEL_SCIPSERVERCONNECTOR_Authorizing = 1,
  QEL_SCIPSERVERCONNECTOR_Registered = 2,
  QEL_SCIPSERVERCONNECTOR_Terminating = 3,
  QEL_SCIPSERVERCONNECTOR_Ended = 4,
};

struct QelScipServerSignalingConnector {
  QelScipRefCounted base;
  QelScipServerConnectorHandle handle;
  QelScipDialog dialog;
  QelMutex lock;
  QelString userId;  // empty until authorized
  QelInt state;      // a QelScipServerConnectorState
  QelScipRegistrationListener* listener;
  QelRemoteEntity* entity;  // one reference
  QelScipSignalingCore* core;
  QelAllocator* allocator;
};

// The terminate command's codes: 901 to 903 for reasons 0 to 2, 900 else.
QelUint QelScipServerConnectorTerminateCode(QelInt reason);
QelInt QelScipServerConnectorGetState(QelScipServerSignalingConnector* connector);
QelBool QelScipServerConnectorEnd_(QelScipServerSignalingConnector* connector);
// Passes a request of the connector's user on to the user it addresses and,
// later, the answer back on the transaction; false when the request is not
// handled (the transaction is then still the caller's).
QelBool QelScipServerConnectorForward_(QelScipServerSignalingConnector* connector, QelTransaction* transaction,
                                       const QelScipRequest* request);

// The client side of SCIP registration: logs a user in at a SCIP server with
// a register command on a registration dialog, keeps the registration alive
// with the dialog's refresher, logs out with an unregister command and tells
// one listener how each ended. Without a server the log-in succeeds at once
// and the stack serves as a listening endpoint only.
#pragma once

#include "Client/Model/QelLoginCredentials.h"
#include "Os/QelMutex.h"
#include "Os/QelString.h"
#include "ScipSignaling/QelScipDialog.h"
#include "ScipSignaling/QelScipRefCounted.h"
#include "Signaling/QelRemoteEntity.h"

struct QelScipSignalingConnection;
struct QelScipSignalingCore;
struct QelScipSignalingStack;
struct QelSignalingConnectionInterface;

// The connection as the embedding code holds it: owner and table.
struct QelSignalingConnectionHandle {
  QelScipSignalingStack* owner;
  const QelSignalingConnectionInterface* table;
};

// Results of log-in and reasons of log-out reported to the listener.
enum QelSignalingConnectionResult : QelInt {
  QEL_SIGNALINGCONNECTION_Success = 0,
  QEL_SIGNALINGCONNECTION_ServerEnded = 4,
  QEL_SIGNALINGCONNECTION_UnregisterFailed = 5,
  QEL_SIGNALINGCONNECTION_Refused = 7,
  QEL_SIGNALINGCONNECTION_RegisterFailed = 10,
};

// What log-in and log-out answer at once.
enum QelSignalingConnectionCallResult : QelInt {
  QEL_SIGNALINGCONNECTIONCALL_Started = 0,
  QEL_SIGNALINGCONNECTIONCALL_NotLoggedOut = 1,
  QEL_SIGNALINGCONNECTIONCALL_NotLoggedIn = 2,
  QEL_SIGNALINGCONNECTIONCALL_SendFailed = 4,
};

enum QelScipSignalingConnectionState : QelInt {
  QEL_SCIPCONNECTIONSTATE_LoggedOut = 0,
  QEL_SCIPCONNECTIONSTATE_LoggingIn = 1,
  QEL_SCIPCONNECTIONSTATE_LoggedIn = 2,
  QEL_SCIPCONNECTIONSTATE_LoggingOut = 3,
};

struct QelSignalingConnectionListener;
struct QelSignalingConnectionListenerOps {
  void (*loginCompleted)(QelSignalingConnectionListener* listener, QelSignalingConnectionHandle* connection,
                         QelInt result);
  void (*loggedOut)(QelSignalingConnectionListener* listener, QelSignalingConnectionHandle* connection, QelInt reason);
};
struct QelSignalingConnectionListener {
  const QelSignalingConnectionListenerOps* ops;
};

struct QelSignalingConnectionInterface {
  void (*setListener)(QelSignalingConnectionHandle* connection, QelSignalingConnectionListener* listener);
  QelInt (*login)(QelSignalingConnectionHandle* connection);
  QelInt (*logout)(QelSignalingConnectionHandle* connection);
  // The user identifier while logged in, else null; valid until the next
  // log-in or log-out.
  const char* (*registeredUser)(QelSignalingConnectionHandle* connection);
  QelBool (*isSecure)(QelSignalingConnectionHandle* connection);
};

// A client registration dialog: its "from" is the identity the user logs in
// with, later the user identifier the server gave. It holds no reference on
// its stack, which would then never go while a user is logged in: the stack
// ends its registration dialog as it goes.
struct QelScipRegistrationDialog {
  QelScipRefCounted base;
  QelScipDialog dialog;
  QelScipSignalingStack* stack;
  QelScipSignalingConnection* connection;
  QelAllocator* allocator;
};

struct QelScipSignalingConnection {
  QelSignalingConnectionHandle handle;
  QelMutex stateLock;
  QelMutex listenerLock;
  QelLoginCredentials credentials;
  QelString userId;
  QelString accessToken;
  QelString refreshToken;
  QelSignalingConnectionListener* listener;
  QelInt state;                       // a QelScipSignalingConnectionState
  QelRemoteEntity* server;            // one reference, or null
  QelScipRegistrationDialog* dialog;  // one reference, or null
  QelScipSignalingCore* core;
  QelAllocator* allocator;
};

// The duration a registration's refresher protects: a refresh every 15 s.
constexpr QelTime QEL_SCIPREGISTRATION_DURATION = 60LL * 1000000000LL;

// A null or empty endpoint identifier is replaced by 20 random URL-safe
// Base64 characters.
QelScipSignalingConnection* QelScipSignalingConnectionConstruct(QelScipSignalingConnection* connection,
                                                                QelScipSignalingStack* stack, const char* endpointId,
                                                                QelScipSignalingCore* core, QelAllocator* allocator);
void QelScipSignalingConnectionDestruct(QelScipSignalingConnection* connection);
QelBool QelScipSignalingConnectionSetServer_(QelScipSignalingConnection* connection, QelRemoteEntity* server,
                                             const QelLoginCredentials* credentials);
QelBool QelScipSignalingConnectionClearServer_(QelScipSignalingConnection* connection);
// With one reference for the caller, or null.
QelRemoteEntity* QelScipSignalingConnectionGetServer_(QelScipSignalingConnection* connection);
// Copies into *out; false when there is none.
QelBool QelScipSignalingConnectionGetAccessToken(QelScipSignalingConnection* connection, QelString* out);
QelBool QelScipSignalingConnectionGetRefreshToken(QelScipSignalingConnection* connection, QelString* out);
QelBool QelScipSignalingConnectionGetRegisteredUser_(QelScipSignalingConnection* connection, QelString* out);
QelInt QelScipSignalingConnectionGetState(QelScipSignalingConnection* connection);
void QelScipSignalingConnectionDropped_(QelScipSignalingConnection* connection, QelInt reason);
// As the stack goes: the registration dialog is let go without a word to the
// listener.
void QelScipSignalingConnectionClose_(QelScipSignalingConnection* connection);

QelScipRegistrationDialog* QelScipRegistrationDialogCreate(QelScipSignalingStack* stack, QelUint localId,
                                                           QelRemoteEntity* entity, const char* identity,
                                                           QelScipSignalingConnection* connection,
                                                           QelAllocator* allocator);

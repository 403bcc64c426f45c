// The connector's record and the callbacks it hands to its user and room.
#pragma once

#include "Api/Private/ZoketConnectorSteps.h"
#include "Api/ZoketConnector.h"
#include "Api/ZoketEndpoint.h"
#include "Api/ZoketRoom.h"
#include "Api/ZoketTransport.h"
#include "Api/ZoketUser.h"
#include "Os/QelMutex.h"
#include "Os/QelString.h"
#include "Os/QelTimer.h"

struct ZoketConnectorImpl {
  QelBool constructed;
  // The user's and the room's user data point here; every report locks it.
  QelWeakPtr_ZoketConnectorImpl self;
  QelAllocator* allocator;
  QelVoidPtr userData;
  // Guarded by lock, with the user and the room.
  ZoketConnectorState state;
  QelBool disabling;      // the room is being terminated with the lock released
  QelBool disconnecting;  // walking back: reports of the road change nothing
  QelBool inConnect;      // Connect is starting the log-in, with the lock released
  QelInt deferredLogin;   // a log-in result reported meanwhile, or -1
  QelBool hasPendingReason;
  ZoketConnectorDisconnectReason pendingReason;
  QelMutex lock;
  QelTimer timer;  // bounds each step of the disconnect that waits
  ZoketEndpoint endpoint;
  ZoketTransport transport;  // keeps the timer's manager
  QelString host;
  QelUint port;  // 0: the scheme's own
  QelString tenantResourceId;
  ZoketConnectorOnSuccess onSuccess;
  ZoketConnectorOnFailure onFailure;
  ZoketConnectorOnDisconnected onDisconnected;
  ZoketUser user;  // from EstablishingConnection until Ready
  ZoketRoom room;  // from ConnectingToResource until terminated
  QelString webProxyAddress;
  QelString webProxyUserName;
  QelString webProxyPassword;
};

// Log-in callbacks handed to the user.
void ZoketConnectorOnLoginComplete_(const ZoketUser* user, ZoketUserLoginResult result, QelBool secure);
void ZoketConnectorOnLoggedOut_(const ZoketUser* user, ZoketUserLogoutReason reason);
void ZoketConnectorOnConnectionStatus_(const ZoketUser* user, ZoketUserConnectionStatusChangedReason reason);
void ZoketConnectorOnTokenReceived_(const ZoketUser* user, const char* token, ZoketUserTokenType tokenType);
void ZoketConnectorOnWebProxyRequest_(const ZoketUser* user);
// A log-in result (also one Connect held back), with the connector held.
void ZoketConnectorLoginComplete_(ZoketConnectorImpl* connector, const ZoketConnector* self, QelInt result);
// Walks a disconnect back step by step, once it was claimed under the lock.
void ZoketConnectorWalkBack_(ZoketConnectorImpl* connector);
// Ends everything without waiting; true when it brought the connector from
// a connection back to Ready.
QelBool ZoketConnectorTerminate(ZoketConnectorImpl* connector);
void ZoketConnectorTimerCallback_(QelTimer* timer, void* data);

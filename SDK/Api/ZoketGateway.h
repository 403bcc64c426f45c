// The gateway: a request to join a conference through a gateway service,
// with a host, a token, a display name and a resource id. The object keeps
// the request and the page's callbacks and marks itself connecting; the
// exchange with the service is not part of this system yet, so none of the
// callbacks is raised and a disconnect changes nothing.
#pragma once

#include "Api/ZoketApiHandle.h"

ZOKET_API_HANDLE_DECLARE(ZoketGateway)
ZOKET_API_HANDLE_DECLARE_EQUAL(ZoketGateway)

typedef QelInt ZoketGatewayFailReason;
enum : ZoketGatewayFailReason {
  ZOKET_GATEWAYFAILREASON_ConnectionFailed = 0,
  ZOKET_GATEWAYFAILREASON_ConnectionLost = 1,
  ZOKET_GATEWAYFAILREASON_ConnectionTimeout = 2,
  ZOKET_GATEWAYFAILREASON_NoResponse = 3,
  ZOKET_GATEWAYFAILREASON_Terminated = 4,
  ZOKET_GATEWAYFAILREASON_InvalidToken = 5,
  ZOKET_GATEWAYFAILREASON_UnableToCreateResource = 6,
  ZOKET_GATEWAYFAILREASON_NoResponseFromResource = 7,
  ZOKET_GATEWAYFAILREASON_InvalidResourceId = 8,
  ZOKET_GATEWAYFAILREASON_ResourceFull = 9,
  ZOKET_GATEWAYFAILREASON_NotMember = 10,
  ZOKET_GATEWAYFAILREASON_Banned = 11,
  ZOKET_GATEWAYFAILREASON_MediaNotEnabled = 12,
  ZOKET_GATEWAYFAILREASON_MediaFailed = 13,
  ZOKET_GATEWAYFAILREASON_MiscLocalError = 14,
  ZOKET_GATEWAYFAILREASON_MiscRemoteError = 15,
  ZOKET_GATEWAYFAILREASON_MiscError = 16,
};

typedef QelInt ZoketGatewayDisconnectReason;
enum : ZoketGatewayDisconnectReason {
  ZOKET_GATEWAYDISCONNECTREASON_Disconnected = 0,
  ZOKET_GATEWAYDISCONNECTREASON_ConnectionLost = 1,
  ZOKET_GATEWAYDISCONNECTREASON_ConnectionTimeout = 2,
  ZOKET_GATEWAYDISCONNECTREASON_NoResponse = 3,
  ZOKET_GATEWAYDISCONNECTREASON_Terminated = 4,
  ZOKET_GATEWAYDISCONNECTREASON_MiscLocalError = 5,
  ZOKET_GATEWAYDISCONNECTREASON_MiscRemoteError = 6,
  ZOKET_GATEWAYDISCONNECTREASON_MiscError = 7,
};

typedef void (*ZoketGatewayOnSuccess)(const ZoketGateway* gateway);
typedef void (*ZoketGatewayOnFailure)(const ZoketGateway* gateway, ZoketGatewayFailReason reason);
typedef void (*ZoketGatewayOnDisconnected)(const ZoketGateway* gateway, ZoketGatewayDisconnectReason reason);

// Registers the category "ZoketGateway" and starts the modules it logs
// through; use-counted.
QelBool ZoketGatewayInitialize(void);
void ZoketGatewayUninitialize(void);

ZoketGateway* ZoketGatewayConstruct(ZoketGateway* gateway, QelAllocator* allocator);
// Once per gateway: false when it is already connecting, when a callback is
// missing (the gateway stays idle) or memory runs out.
QelBool ZoketGatewayConnect(ZoketGatewayImpl* gateway, const char* host, const char* token, const char* displayName,
                            const char* resourceId, ZoketGatewayOnSuccess onSuccess, ZoketGatewayOnFailure onFailure,
                            ZoketGatewayOnDisconnected onDisconnected);
void ZoketGatewayDisconnect(ZoketGatewayImpl* gateway);
void ZoketGatewaySetUserData(ZoketGatewayImpl* gateway, QelVoidPtr userData);
QelVoidPtr ZoketGatewayGetUserData(ZoketGatewayImpl* gateway);
// True while a connection request is kept.
QelBool ZoketGatewayIsConnecting(ZoketGatewayImpl* gateway);

// The connector: one call joins one room. It owns an endpoint, and while
// connected a user and a room of that user; Connect logs the user in over a
// secure WebSocket, asks for the room named by the resource id, enters it,
// acquires its media route and enables media, and reports success or the
// first failure. Disconnect walks the road back one step at a time; each
// step that waits for a report is bounded by a ten-second timer whose
// expiry ends everything left at once.
//
// The three callbacks of the last accepted Connect run on the thread of the
// report that causes them, with the connector's lock released: onFailure at
// most once per Connect, then onDisconnected once the connector is Ready
// again (with the first reason recorded since the last report).
#pragma once

#include "Api/ZoketApiHandle.h"
#include "Api/ZoketConnectorReasons.h"
#include "Types/QelTypes.h"

ZOKET_API_HANDLE_DECLARE(ZoketConnector)
ZOKET_API_HANDLE_DECLARE_LOCK(ZoketConnector)
ZOKET_API_HANDLE_DECLARE_EQUAL(ZoketConnector)

typedef void (*ZoketConnectorOnSuccess)(const ZoketConnector* connector);
typedef void (*ZoketConnectorOnFailure)(const ZoketConnector* connector, ZoketConnectorFailReason reason);
typedef void (*ZoketConnectorOnDisconnected)(const ZoketConnector* connector, ZoketConnectorDisconnectReason reason);

// Null, with no library use left behind, when the endpoint or the timer
// cannot be made. The connector holds a use of the library until it is
// destroyed; its last handle may go inside one of its reports, on one of the
// library's own threads, so a caller that may let go while a report runs
// holds a library use of its own across the connector's life (the plug-in
// does), lest the library stop on the thread it would have to join.
ZoketConnector* ZoketConnectorConstruct(ZoketConnector* connector, const char* viewId,
                                        ZoketConnectorViewStyle viewStyle, QelUint remoteParticipants,
                                        const char* fileLogFilter, const char* fileLogName, QelVoidPtr userData);
// Only in Ready: false, with no callback, when the token names no user with
// a domain, a callback is missing, or the log-in cannot start. An empty
// token logs in as a guest under the display name; the room is then the
// resource id itself, else the resource id, "_" and the token's domain.
QelBool ZoketConnectorConnect(ZoketConnectorImpl* connector, const char* host, const char* token,
                              const char* displayName, const char* resourceId, ZoketConnectorOnSuccess onSuccess,
                              ZoketConnectorOnFailure onFailure, ZoketConnectorOnDisconnected onDisconnected);
// Starts or continues the staged disconnect; refused (with an ERROR record)
// in Idle and Ready.
void ZoketConnectorDisconnect(ZoketConnectorImpl* connector);
// Ends everything at once, without a callback, and leaves the connector Idle.
void ZoketConnectorDisable(ZoketConnectorImpl* connector);
ZoketConnectorState ZoketConnectorGetState(ZoketConnectorImpl* connector);
void ZoketConnectorSetUserData(ZoketConnectorImpl* connector, QelVoidPtr userData);
QelVoidPtr ZoketConnectorGetUserData(ZoketConnectorImpl* connector);
// The endpoint's location: a log-in then skips the reflector latency test.
QelBool ZoketConnectorSetLocation(ZoketConnectorImpl* connector, QelFloat64 latitude, QelFloat64 longitude);
// Kept for the users of later Connects.
QelBool ZoketConnectorSetWebProxyAddressCredentials(ZoketConnectorImpl* connector, const char* proxyAddress,
                                                    const char* userName, const char* password);

// The room id of a Connect: the resource id, or with a token the resource
// id, "_" and what follows the last "@" of the token's user. False when the
// token does not decode or its user has no "@".
QelBool ZoketConnectorSetTenantResourceId(ZoketConnectorImpl* connector, const char* token, const char* resourceId);
// The staged disconnect with a reason (Disconnect gives Disconnected).
void ZoketConnectorDisconnect_(ZoketConnectorImpl* connector, ZoketConnectorDisconnectReason reason);

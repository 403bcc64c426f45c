// The gateway family of the script bridge: connect and disconnect, and the
// producers of the gateway's three events. No method hands a gateway to the
// page, so these answer only for a gateway that entered the table otherwise.
#include "Api/ZoketGateway.h"
#include "ZoketClientPlugIn/ZoketScriptBridgeArguments.h"
#include "ZoketClientPlugIn/ZoketScriptBridgeEvents.h"
#include "ZoketClientPlugIn/ZoketScriptBridgeMethods.h"

#include <iterator>

namespace {

constexpr const char* kGatewayFailReasons[] = {
    "ZOKET_GATEWAYFAILREASON_ConnectionFailed",
    "ZOKET_GATEWAYFAILREASON_ConnectionLost",
    "ZOKET_GATEWAYFAILREASON_ConnectionTimeout",
    "ZOKET_GATEWAYFAILREASON_NoResponse",
    "ZOKET_GATEWAYFAILREASON_Terminated",
    "ZOKET_GATEWAYFAILREASON_InvalidToken",
    "ZOKET_GATEWAYFAILREASON_UnableToCreateResource",
    "ZOKET_GATEWAYFAILREASON_NoResponseFromResource",
    "ZOKET_GATEWAYFAILREASON_InvalidResourceId",
    "ZOKET_GATEWAYFAILREASON_ResourceFull",
    "ZOKET_GATEWAYFAILREASON_NotMember",
    "ZOKET_GATEWAYFAILREASON_Banned",
    "ZOKET_GATEWAYFAILREASON_MediaNotEnabled",
    "ZOKET_GATEWAYFAILREASON_MediaFailed",
    "ZOKET_GATEWAYFAILREASON_MiscLocalError",
    "ZOKET_GATEWAYFAILREASON_MiscRemoteError",
    "ZOKET_GATEWAYFAILREASON_MiscError",
};

constexpr const char* kGatewayDisconnectReasons[] = {
    "ZOKET_GATEWAYDISCONNECTREASON_Disconnected",      "ZOKET_GATEWAYDISCONNECTREASON_ConnectionLost",
    "ZOKET_GATEWAYDISCONNECTREASON_ConnectionTimeout", "ZOKET_GATEWAYDISCONNECTREASON_NoResponse",
    "ZOKET_GATEWAYDISCONNECTREASON_Terminated",        "ZOKET_GATEWAYDISCONNECTREASON_MiscLocalError",
    "ZOKET_GATEWAYDISCONNECTREASON_MiscRemoteError",   "ZOKET_GATEWAYDISCONNECTREASON_MiscError",
};

// The reason's name, when the value is in the table.
QelBool GatewayReasonMember(QelJson* record, QelVoidPtr context) {
  const auto* name = static_cast<const char*>(context);
  return name == nullptr || QelJsonObjectSetString(record, "reason", name);
}

template <QelSizeT N>
const char* GatewayReasonName(const char* const (&names)[N], QelInt reason) {
  return reason >= 0 && static_cast<QelSizeT>(reason) < N ? names[reason] : nullptr;
}

void GatewayProduce(const ZoketGateway* gateway, const char* event, const char* reason) {
  const ZoketScriptBridgeEventObject objects[] = {{gateway, ZOKET_SCRIPTBRIDGEOBJECTTYPE_Gateway}};
  ZoketScriptBridgeProduceEvent(ZoketGatewayGetUserData(gateway->object), event, objects, 1, GatewayReasonMember,
                                const_cast<char*>(reason));
}

void GatewayOnSuccess(const ZoketGateway* gateway) { GatewayProduce(gateway, "ZoketGatewayOnSuccess", nullptr); }

void GatewayOnFailure(const ZoketGateway* gateway, ZoketGatewayFailReason reason) {
  GatewayProduce(gateway, "ZoketGatewayOnFailure", GatewayReasonName(kGatewayFailReasons, reason));
}

void GatewayOnDisconnected(const ZoketGateway* gateway, ZoketGatewayDisconnectReason reason) {
  GatewayProduce(gateway, "ZoketGatewayOnDisconnected", GatewayReasonName(kGatewayDisconnectReasons, reason));
}

ZoketGatewayImpl* BridgeGateway(ZoketScriptBridge* bridge, const QelUri* request) {
  const auto* gateway = static_cast<const ZoketGateway*>(
      ZoketScriptBridgeArgumentHandle(bridge, request, "gateway", ZOKET_SCRIPTBRIDGEOBJECTTYPE_Gateway));
  return gateway != nullptr ? gateway->object : nullptr;
}

}  // namespace

const ZoketScriptBridgeObjectTypeOps ZoketScriptBridgeGatewayOps =
    qel::bridge::ObjectTypeOps<ZoketGateway, ZoketGatewaySetUserData>();

namespace qel::bridge {

QelBool GatewayConnect(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  ZoketGatewayImpl* gateway = BridgeGateway(bridge, request);
  if (gateway == nullptr) return ReplyUnresolvedSubjectValue(bridge, request, reply);
  const QelBool connected = ZoketGatewayConnect(
      gateway, ZoketScriptBridgeArgumentString(request, "host"), ZoketScriptBridgeArgumentString(request, "token"),
      ZoketScriptBridgeArgumentString(request, "displayName"), ZoketScriptBridgeArgumentString(request, "resourceId"),
      GatewayOnSuccess, GatewayOnFailure, GatewayOnDisconnected);
  QelJson data;
  if (QelJsonConstructObject(&data, ZoketScriptBridgeGetAllocator(bridge)) == nullptr) return false;
  const bool set = QelJsonObjectSetBool(&data, "retValue", connected);
  if (set) ZoketScriptBridgeReplyOk(bridge, &data, reply);
  QelJsonDestruct(&data);
  return set;
}

QelBool GatewayDisconnect(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  ZoketGatewayImpl* gateway = BridgeGateway(bridge, request);
  if (gateway == nullptr) return ReplyUnresolvedSubject(bridge, request, reply);
  ZoketGatewayDisconnect(gateway);
  ZoketScriptBridgeReplyOk(bridge, nullptr, reply);
  return true;
}

}  // namespace qel::bridge

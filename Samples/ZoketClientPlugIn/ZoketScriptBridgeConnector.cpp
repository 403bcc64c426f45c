// The connector family of the script bridge: construction and release, the
// connect road and its walk back, the state, the location and the web
// proxy, and the producers of the three events of the connect road.
#include "Api/ZoketConnector.h"
#include "Os/QelCStr.h"
#include "ZoketClientPlugIn/ZoketScriptBridgeArguments.h"
#include "ZoketClientPlugIn/ZoketScriptBridgeEvents.h"
#include "ZoketClientPlugIn/ZoketScriptBridgeMethods.h"

#include <cstdint>
#include <cstdlib>

namespace {

constexpr const char* kBridgeConnectorStates[] = {
    "ZOKET_CONNECTORSTATE_Idle",
    "ZOKET_CONNECTORSTATE_Ready",
    "ZOKET_CONNECTORSTATE_EstablishingConnection",
    "ZOKET_CONNECTORSTATE_FindingResource",
    "ZOKET_CONNECTORSTATE_ConnectingToResource",
    "ZOKET_CONNECTORSTATE_EnablingMedia",
    "ZOKET_CONNECTORSTATE_Connected",
};

constexpr const char* kBridgeConnectorFailReasons[] = {
    "ZOKET_CONNECTORFAILREASON_ConnectionFailed",
    "ZOKET_CONNECTORFAILREASON_ConnectionLost",
    "ZOKET_CONNECTORFAILREASON_ConnectionTimeout",
    "ZOKET_CONNECTORFAILREASON_NoResponse",
    "ZOKET_CONNECTORFAILREASON_Terminated",
    "ZOKET_CONNECTORFAILREASON_InvalidToken",
    "ZOKET_CONNECTORFAILREASON_UnableToCreateResource",
    "ZOKET_CONNECTORFAILREASON_NoResponseFromResource",
    "ZOKET_CONNECTORFAILREASON_InvalidResourceId",
    "ZOKET_CONNECTORFAILREASON_ResourceFull",
    "ZOKET_CONNECTORFAILREASON_NotMember",
    "ZOKET_CONNECTORFAILREASON_Banned",
    "ZOKET_CONNECTORFAILREASON_MediaNotEnabled",
    "ZOKET_CONNECTORFAILREASON_MediaFailed",
    "ZOKET_CONNECTORFAILREASON_MiscLocalError",
    "ZOKET_CONNECTORFAILREASON_MiscRemoteError",
    "ZOKET_CONNECTORFAILREASON_MiscError",
};

constexpr const char* kBridgeConnectorDisconnectReasons[] = {
    "ZOKET_CONNECTORDISCONNECTREASON_Disconnected",      "ZOKET_CONNECTORDISCONNECTREASON_ConnectionLost",
    "ZOKET_CONNECTORDISCONNECTREASON_ConnectionTimeout", "ZOKET_CONNECTORDISCONNECTREASON_NoResponse",
    "ZOKET_CONNECTORDISCONNECTREASON_Terminated",        "ZOKET_CONNECTORDISCONNECTREASON_MiscLocalError",
    "ZOKET_CONNECTORDISCONNECTREASON_MiscRemoteError",   "ZOKET_CONNECTORDISCONNECTREASON_MiscError",
};

template <QelSizeT N>
const char* BridgeConnectorName(const char* const (&names)[N], QelInt value) {
  return value >= 0 && static_cast<QelSizeT>(value) < N ? names[value] : nullptr;
}

QelBool BridgeConnectorReasonMember(QelJson* record, QelVoidPtr context) {
  const auto* name = static_cast<const char*>(context);
  return name == nullptr || QelJsonObjectSetString(record, "reason", name);
}

void BridgeConnectorProduce(const ZoketConnector* connector, const char* event, const char* reason) {
  const ZoketScriptBridgeEventObject objects[] = {{connector, ZOKET_SCRIPTBRIDGEOBJECTTYPE_Connector}};
  ZoketScriptBridgeProduceEvent(ZoketConnectorGetUserData(connector->object), event, objects, 1,
                                BridgeConnectorReasonMember, const_cast<char*>(reason));
}

void BridgeConnectorOnSuccess(const ZoketConnector* connector) {
  BridgeConnectorProduce(connector, "ZoketConnectorOnSuccess", nullptr);
}

void BridgeConnectorOnFailure(const ZoketConnector* connector, ZoketConnectorFailReason reason) {
  BridgeConnectorProduce(connector, "ZoketConnectorOnFailure",
                         BridgeConnectorName(kBridgeConnectorFailReasons, reason));
}

void BridgeConnectorOnDisconnected(const ZoketConnector* connector, ZoketConnectorDisconnectReason reason) {
  BridgeConnectorProduce(connector, "ZoketConnectorOnDisconnected",
                         BridgeConnectorName(kBridgeConnectorDisconnectReasons, reason));
}

ZoketConnectorImpl* BridgeConnector(ZoketScriptBridge* bridge, const QelUri* request) {
  const auto* connector = static_cast<const ZoketConnector*>(
      ZoketScriptBridgeArgumentHandle(bridge, request, "c", ZOKET_SCRIPTBRIDGEOBJECTTYPE_Connector));
  return connector != nullptr ? connector->object : nullptr;
}

QelBool BridgeConnectorVoid(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply,
                            void (*call)(ZoketConnectorImpl*)) {
  ZoketConnectorImpl* connector = BridgeConnector(bridge, request);
  if (connector == nullptr) return qel::bridge::ReplyUnresolvedSubject(bridge, request, reply);
  call(connector);
  ZoketScriptBridgeReplyOk(bridge, nullptr, reply);
  return true;
}

}  // namespace

const ZoketScriptBridgeObjectTypeOps ZoketScriptBridgeConnectorOps =
    qel::bridge::ObjectTypeOps<ZoketConnector, ZoketConnectorSetUserData>();

namespace qel::bridge {

QelBool ConnectorConstruct(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  const char* viewId = ZoketScriptBridgeArgumentString(request, "viewId");
  const char* style = ZoketScriptBridgeArgumentString(request, "viewStyle");
  const ZoketConnectorViewStyle viewStyle = QelCStrCompareNoCase(style, "ZOKET_CONNECTORVIEWSTYLE_Tiles") == 0
                                                ? ZOKET_CONNECTORVIEWSTYLE_Tiles
                                                : ZOKET_CONNECTORVIEWSTYLE_Default;
  ZoketConnector connector;
  if (ZoketConnectorConstruct(&connector, *viewId != '\0' ? viewId : nullptr, viewStyle,
                              ZoketScriptBridgeArgumentUint(request, "remoteParticipants"),
                              ZoketScriptBridgeArgumentString(request, "logFileFilter"),
                              ZoketScriptBridgeArgumentString(request, "logFileName"),
                              reinterpret_cast<QelVoidPtr>(static_cast<std::uintptr_t>(
                                  ZoketScriptBridgeArgumentUint(request, "userData")))) == nullptr)
    return ReplyUnresolvedSubject(bridge, request, reply);
  ZoketConnectorSetUserData(connector.object, ZoketScriptBridgeGetUserData(bridge));
  const QelUint id = ZoketScriptBridgeObjectIdGet(&connector);
  const bool held =
      id != 0 && ZoketScriptBridgeObjectTableAdd(bridge, id, &connector, ZOKET_SCRIPTBRIDGEOBJECTTYPE_Connector);
  if (!held) ZoketConnectorSetUserData(connector.object, nullptr);
  ZoketConnectorDestruct(&connector);
  if (!held) return ReplyUnresolvedSubject(bridge, request, reply);
  QelJson data;
  if (QelJsonConstructObject(&data, ZoketScriptBridgeGetAllocator(bridge)) == nullptr) return false;
  ZoketScriptBridgeAddObjectMember(bridge, id, "ZoketConnector", &data);
  ZoketScriptBridgeReplyOk(bridge, &data, reply);
  QelJsonDestruct(&data);
  return true;
}

QelBool ConnectorRelease(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  ZoketScriptBridgeObjectTableRelease(bridge, ZoketScriptBridgeArgumentUint(request, "c"),
                                      ZOKET_SCRIPTBRIDGEOBJECTTYPE_Connector);
  ZoketScriptBridgeReplyOk(bridge, nullptr, reply);
  return true;
}

QelBool ConnectorConnect(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  ZoketConnectorImpl* connector = BridgeConnector(bridge, request);
  if (connector == nullptr) return ReplyUnresolvedSubjectValue(bridge, request, reply);
  return ReplyBool(
      bridge,
      ZoketConnectorConnect(connector, ZoketScriptBridgeArgumentString(request, "host"),
                            ZoketScriptBridgeArgumentString(request, "token"),
                            ZoketScriptBridgeArgumentString(request, "displayName"),
                            ZoketScriptBridgeArgumentString(request, "resourceId"), BridgeConnectorOnSuccess,
                            BridgeConnectorOnFailure, BridgeConnectorOnDisconnected),
      reply);
}

QelBool ConnectorDisconnect(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeConnectorVoid(bridge, request, reply, ZoketConnectorDisconnect);
}

QelBool ConnectorDisable(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeConnectorVoid(bridge, request, reply, ZoketConnectorDisable);
}

QelBool ConnectorGetState(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  ZoketConnectorImpl* connector = BridgeConnector(bridge, request);
  if (connector == nullptr) return ReplyUnresolvedSubjectValue(bridge, request, reply);
  const char* name = BridgeConnectorName(kBridgeConnectorStates, ZoketConnectorGetState(connector));
  return ReplyName(bridge, request, name, reply);
}

QelBool ConnectorSetLocation(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  ZoketConnectorImpl* connector = BridgeConnector(bridge, request);
  if (connector == nullptr) return ReplyUnresolvedSubjectValue(bridge, request, reply);
  return ReplyBool(
      bridge,
      ZoketConnectorSetLocation(connector, std::strtod(ZoketScriptBridgeArgumentString(request, "latitude"), nullptr),
                                std::strtod(ZoketScriptBridgeArgumentString(request, "longitude"), nullptr)),
      reply);
}

QelBool ConnectorSetWebProxyAddressCredentials(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  ZoketConnectorImpl* connector = BridgeConnector(bridge, request);
  if (connector == nullptr) return ReplyUnresolvedSubject(bridge, request, reply);
  ZoketConnectorSetWebProxyAddressCredentials(connector, ZoketScriptBridgeArgumentString(request, "proxyAddress"),
                                              ZoketScriptBridgeArgumentString(request, "username"),
                                              ZoketScriptBridgeArgumentString(request, "password"));
  ZoketScriptBridgeReplyOk(bridge, nullptr, reply);
  return true;
}

}  // namespace qel::bridge

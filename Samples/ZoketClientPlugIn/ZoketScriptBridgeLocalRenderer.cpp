// The local renderer family of the script bridge. The page holds renderers
// only as the endpoint hands them over; these answer for any renderer in
// the page's object table.
#include "Api/ZoketLocalRenderer.h"
#include "ZoketClientPlugIn/ZoketScriptBridgeArguments.h"
#include "ZoketClientPlugIn/ZoketScriptBridgeMethods.h"

namespace {

ZoketLocalRendererImpl* BridgeRenderer(ZoketScriptBridge* bridge, const QelUri* request) {
  const auto* renderer = static_cast<const ZoketLocalRenderer*>(
      ZoketScriptBridgeArgumentHandle(bridge, request, "r", ZOKET_SCRIPTBRIDGEOBJECTTYPE_LocalRenderer));
  return renderer != nullptr ? renderer->object : nullptr;
}

// A renderer's user data belongs to its owner (the endpoint keeps a view's
// device there) and raises no page events, so the table leaves it alone.
void BridgeRendererKeepUserData(ZoketLocalRendererImpl*, QelVoidPtr) {}

template <class Call>
QelBool BridgeRendererValue(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply, Call call) {
  ZoketLocalRendererImpl* renderer = BridgeRenderer(bridge, request);
  if (renderer == nullptr) return qel::bridge::ReplyUnresolvedSubjectValue(bridge, request, reply);
  return call(renderer);
}

template <class Call>
QelBool BridgeRendererVoid(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply, Call call) {
  ZoketLocalRendererImpl* renderer = BridgeRenderer(bridge, request);
  if (renderer == nullptr) return qel::bridge::ReplyUnresolvedSubject(bridge, request, reply);
  call(renderer);
  ZoketScriptBridgeReplyOk(bridge, nullptr, reply);
  return true;
}

}  // namespace

const ZoketScriptBridgeObjectTypeOps ZoketScriptBridgeLocalRendererOps =
    qel::bridge::ObjectTypeOps<ZoketLocalRenderer, BridgeRendererKeepUserData>();

namespace qel::bridge {

QelBool LocalRendererGetId(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeRendererValue(bridge, request, reply, [&](ZoketLocalRendererImpl* r) {
    return ReplyText(bridge, ZoketLocalRendererGetId(r), reply);
  });
}

QelBool LocalRendererGetName(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeRendererValue(bridge, request, reply, [&](ZoketLocalRendererImpl* r) {
    return ReplyText(bridge, ZoketLocalRendererGetName(r), reply);
  });
}

QelBool LocalRendererIsPaused(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeRendererValue(bridge, request, reply, [&](ZoketLocalRendererImpl* r) {
    return ReplyBool(bridge, ZoketLocalRendererIsPaused(r), reply);
  });
}

QelBool LocalRendererPause(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeRendererVoid(bridge, request, reply, ZoketLocalRendererPause);
}

QelBool LocalRendererResume(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeRendererVoid(bridge, request, reply, ZoketLocalRendererResume);
}

QelBool LocalRendererSetMaxStreams(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeRendererValue(bridge, request, reply, [&](ZoketLocalRendererImpl* r) {
    return ReplyBool(bridge, ZoketLocalRendererSetMaxStreams(r, ZoketScriptBridgeArgumentUint(request, "numStreams")),
                     reply);
  });
}

QelBool LocalRendererSetPosition(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeRendererValue(bridge, request, reply, [&](ZoketLocalRendererImpl* r) {
    return ReplyBool(bridge,
                     ZoketLocalRendererSetPosition(r, ZoketScriptBridgeArgumentInt(request, "x"),
                                                   ZoketScriptBridgeArgumentInt(request, "y"),
                                                   ZoketScriptBridgeArgumentUint(request, "width"),
                                                   ZoketScriptBridgeArgumentUint(request, "height")),
                     reply);
  });
}

}  // namespace qel::bridge

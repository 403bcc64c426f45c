// The skeleton every event producer follows, on whichever thread the client
// library raises its callback: find the bridge through the raising object's
// user data, build the record {"callback":event, one member per carried
// object, further members}, count one page reference for each carried
// object, queue the record. A record the queue refuses gives its references
// back, so that a page that stops polling does not keep objects alive.
#pragma once

#include "Json/QelJson.h"
#include "ZoketClientPlugIn/ZoketScriptBridge.h"

// An object an event carries: its API handle (null when the callback carries
// none, which gives no member) and its type.
struct ZoketScriptBridgeEventObject {
  const void* handle;
  ZoketScriptBridgeObjectType type;
};

// Adds the event's further members to the record; false drops the event.
typedef QelBool (*ZoketScriptBridgeEventMembers)(QelJson* record, QelVoidPtr context);

// Produces one event for the bridge that `userData` leads to; members may be
// null. False when the event was dropped: no bridge any more, memory, or a
// full queue.
QelBool ZoketScriptBridgeProduceEvent(QelVoidPtr userData, const char* eventName,
                                      const ZoketScriptBridgeEventObject* objects, QelSizeT objectCount,
                                      ZoketScriptBridgeEventMembers members, QelVoidPtr context);
// The same with members written as text: `members` sets their placeholders
// (ZoketScriptBridgeText.h).
QelBool ZoketScriptBridgeProduceEventWith(QelVoidPtr userData, const char* eventName,
                                          const ZoketScriptBridgeEventObject* objects, QelSizeT objectCount,
                                          ZoketScriptBridgeEventMembers members, QelVoidPtr context,
                                          const ZoketScriptBridgeTextMember* textMembers, QelSizeT textCount);

// The event producer skeleton.
#include "ZoketClientPlugIn/ZoketScriptBridgeEvents.h"

namespace {

// The record of the event with its object members; the ids of the objects
// whose page reference was counted go to `counted` (which holds 0s).
bool BuildRecord(ZoketScriptBridge* bridge, const char* eventName, const ZoketScriptBridgeEventObject* objects,
                 QelSizeT objectCount, QelUint* counted, QelJson* record) {
  if (!ZoketScriptBridgeSetCallback(eventName, record)) return false;
  for (QelSizeT i = 0; i < objectCount; ++i) {
    if (objects[i].handle == nullptr) continue;
    const QelUint id = ZoketScriptBridgeObjectIdGet(objects[i].handle);
    const char* typeName = ZoketScriptBridgeObjectTypeGetName(objects[i].type);
    if (id == 0 || typeName == nullptr) return false;
    ZoketScriptBridgeAddObjectMember(bridge, id, typeName, record);
    if (QelJsonObjectGet(record, typeName) == nullptr) return false;
    // An object held under another type is named but not counted.
    if (ZoketScriptBridgeObjectTableAdd(bridge, id, objects[i].handle, objects[i].type)) counted[i] = id;
  }
  return true;
}

}  // namespace

QelBool ZoketScriptBridgeProduceEvent(QelVoidPtr userData, const char* eventName,
                                      const ZoketScriptBridgeEventObject* objects, QelSizeT objectCount,
                                      ZoketScriptBridgeEventMembers members, QelVoidPtr context) {
  return ZoketScriptBridgeProduceEventWith(userData, eventName, objects, objectCount, members, context, nullptr, 0);
}

QelBool ZoketScriptBridgeProduceEventWith(QelVoidPtr userData, const char* eventName,
                                          const ZoketScriptBridgeEventObject* objects, QelSizeT objectCount,
                                          ZoketScriptBridgeEventMembers members, QelVoidPtr context,
                                          const ZoketScriptBridgeTextMember* textMembers, QelSizeT textCount) {
  ZoketScriptBridge bridge;
  if (ZoketScriptBridgeAcquire(&bridge, userData) == nullptr) return false;
  QelAllocator* allocator = ZoketScriptBridgeGetAllocator(&bridge);
  QelBool queued = false;
  QelUint* counted = nullptr;
  QelJson record;
  if (objectCount <= allocator->maxSingleAllocation / sizeof(QelUint) &&
      QelJsonConstructObject(&record, allocator) != nullptr) {
    counted = objectCount != 0 ? static_cast<QelUint*>(QelAllocatorAllocate(allocator, objectCount * sizeof(QelUint)))
                               : nullptr;
    if (objectCount == 0 || counted != nullptr) {
      for (QelSizeT i = 0; i < objectCount; ++i) counted[i] = 0;
      queued = BuildRecord(&bridge, eventName, objects, objectCount, counted, &record) &&
               (members == nullptr || members(&record, context)) &&
               ZoketScriptBridgeQueueEventWith(&bridge, &record, textMembers, textCount);
      for (QelSizeT i = 0; !queued && i < objectCount; ++i) {
        if (counted[i] != 0) ZoketScriptBridgeObjectTableRelease(&bridge, counted[i], objects[i].type);
      }
      if (counted != nullptr) QelAllocatorDeallocate(allocator, counted, objectCount * sizeof(QelUint));
    }
    QelJsonDestruct(&record);
  }
  // When this was the bridge's last use (its MAIN element went meanwhile),
  // the bridge goes here, on this thread.
  QelSharedPtr_ZoketScriptBridgeImplDestruct(&bridge);
  return queued;
}

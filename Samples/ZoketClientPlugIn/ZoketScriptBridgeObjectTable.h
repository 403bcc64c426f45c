// The objects a page holds. The page never holds an API object itself, only
// its id; the bridge's object table keeps one handle of each such object
// with a count of the references the page holds (Construct methods and
// events add one, Destruct methods and event acknowledgements give one
// back).
//
// Every API handle is a shared pointer of the object's implementation record
// and has the shared pointer's four words, so the table stores handles of
// all types in one record. What differs per type (dropping a use, which may
// destroy the object, and setting the object's user data) comes from the
// type's operations; a type whose operations are not given yet cannot enter
// the table.
//
// Ids come from a process-wide registry (ZoketScriptBridgeObjectIdGet): a
// 32-bit number that stays the object's own for its whole life, never 0 and
// never given to another object while it lives.
#pragma once

#include "Os/QelList.h"
#include "Os/QelMutex.h"
#include "Os/QelPair.h"
#include "Os/QelSharedPtrInline.h"
#include "Os/QelUnordered.h"
#include "Types/QelTypes.h"

#include <cstring>
#include <type_traits>

// The API types the table knows, by code.
typedef QelInt ZoketScriptBridgeObjectType;
enum : ZoketScriptBridgeObjectType {
  ZOKET_SCRIPTBRIDGEOBJECTTYPE_CalendarManager = 0,
  ZOKET_SCRIPTBRIDGEOBJECTTYPE_CalendarManagerFeedback = 1,
  ZOKET_SCRIPTBRIDGEOBJECTTYPE_Calendar = 2,
  ZOKET_SCRIPTBRIDGEOBJECTTYPE_CalendarFeedback = 3,
  ZOKET_SCRIPTBRIDGEOBJECTTYPE_Connector = 4,
  ZOKET_SCRIPTBRIDGEOBJECTTYPE_Gateway = 5,
  ZOKET_SCRIPTBRIDGEOBJECTTYPE_Device = 6,
  ZOKET_SCRIPTBRIDGEOBJECTTYPE_LocalCamera = 7,
  ZOKET_SCRIPTBRIDGEOBJECTTYPE_LocalMicrophone = 8,
  ZOKET_SCRIPTBRIDGEOBJECTTYPE_LocalMonitor = 9,
  ZOKET_SCRIPTBRIDGEOBJECTTYPE_LocalRenderer = 10,
  ZOKET_SCRIPTBRIDGEOBJECTTYPE_LocalSpeaker = 11,
  ZOKET_SCRIPTBRIDGEOBJECTTYPE_LocalWindowShare = 12,
  ZOKET_SCRIPTBRIDGEOBJECTTYPE_RemoteCamera = 13,
  ZOKET_SCRIPTBRIDGEOBJECTTYPE_RemoteMicrophone = 14,
  ZOKET_SCRIPTBRIDGEOBJECTTYPE_RemoteRenderer = 15,
  ZOKET_SCRIPTBRIDGEOBJECTTYPE_RemoteSpeaker = 16,
  ZOKET_SCRIPTBRIDGEOBJECTTYPE_RemoteWindowShare = 17,
  ZOKET_SCRIPTBRIDGEOBJECTTYPE_VirtualDeviceManager = 18,
  ZOKET_SCRIPTBRIDGEOBJECTTYPE_VirtualShareManager = 19,
  ZOKET_SCRIPTBRIDGEOBJECTTYPE_Call = 20,
  ZOKET_SCRIPTBRIDGEOBJECTTYPE_Endpoint = 21,
  ZOKET_SCRIPTBRIDGEOBJECTTYPE_Participant = 22,
  ZOKET_SCRIPTBRIDGEOBJECTTYPE_Room = 23,
  ZOKET_SCRIPTBRIDGEOBJECTTYPE_User = 24,
  ZOKET_SCRIPTBRIDGEOBJECTTYPE_Meeting = 25,
  ZOKET_SCRIPTBRIDGEOBJECTTYPE_MeetingFeedback = 26,
  ZOKET_SCRIPTBRIDGEOBJECTTYPE_Count = 27,
};

// The "objType" name written for a code ("ZoketConnector", ...); null for a
// code outside the table and for the two virtual managers, which are never
// handed to a page.
const char* ZoketScriptBridgeObjectTypeGetName(ZoketScriptBridgeObjectType type);

// An API handle of any type, in the shared pointer's layout. The deleter is
// only carried: it is called through the type's own release.
struct ZoketScriptBridgeObjectHandle {
  QelSharedPtrRefCount* ref;
  QelVoidPtr object;  // the implementation record
  QelAllocator* allocator;
  void (*deleter)(void);
};

// What a type contributes: dropping one use through the type's own handle
// release, and storing a user-data value in the object.
struct ZoketScriptBridgeObjectTypeOps {
  void (*release)(ZoketScriptBridgeObjectHandle* handle);
  void (*setUserData)(const ZoketScriptBridgeObjectHandle* handle, QelVoidPtr userData);
};

// The operations of each code, indexed by code; null where the type is not
// available. The process's table is ZoketScriptBridgeObjectTypes.
typedef const ZoketScriptBridgeObjectTypeOps* const* ZoketScriptBridgeObjectTypeTable;
extern const ZoketScriptBridgeObjectTypeOps* const ZoketScriptBridgeObjectTypes[ZOKET_SCRIPTBRIDGEOBJECTTYPE_Count];

// One table entry: a handle that holds one use of the object, its type code
// and the page's reference count (at least 1 while the entry exists), and
// the page's own user-data value when it stored one (the object's user data
// is the bridge link and stays so).
struct ZoketScriptBridgeObjectEntry {
  ZoketScriptBridgeObjectHandle handle;
  ZoketScriptBridgeObjectType type;
  QelInt referenceCount;
  const ZoketScriptBridgeObjectTypeOps* ops;
  QelUint64 pageUserData;
  QelBool hasPageUserData;
};

// `handle` points at an API handle (any QelSharedPtr_T); the entry copies it
// and takes one use of the object. False for a code outside the table or
// without operations.
QelBool ZoketScriptBridgeObjectConstruct(ZoketScriptBridgeObjectEntry* entry, const void* handle,
                                         ZoketScriptBridgeObjectType type, ZoketScriptBridgeObjectTypeTable types);
ZoketScriptBridgeObjectEntry* ZoketScriptBridgeObjectConstructCopy(ZoketScriptBridgeObjectEntry* entry,
                                                                   const ZoketScriptBridgeObjectEntry* source);
ZoketScriptBridgeObjectEntry* ZoketScriptBridgeObjectAssign(ZoketScriptBridgeObjectEntry* entry,
                                                            const ZoketScriptBridgeObjectEntry* source);
// Drops the entry's use of the object.
void ZoketScriptBridgeObjectDestruct(ZoketScriptBridgeObjectEntry* entry);
// Sets the object's user data to none.
void ZoketScriptBridgeObjectClearUserData(const ZoketScriptBridgeObjectEntry* entry);
// The stored handle, or null for an entry without a type.
const void* ZoketScriptBridgeObjectGetHandle(const ZoketScriptBridgeObjectEntry* entry);

QEL_PAIR_DECLARE(QelUint, ZoketScriptBridgeObjectEntry)
QEL_LIST_DECLARE(QelPair_QelUint__ZoketScriptBridgeObjectEntry)
QEL_UNORDERED_DECLARE(QelUint, ZoketScriptBridgeObjectEntry)

// Id to entry (the hash of an id is the id), under its own lock. The lock is
// held for each look-up and count change and for nothing else: no API call,
// no object destruction and no logging happens while it is held.
struct ZoketScriptBridgeObjectTable {
  QelUnordered_QelUint__ZoketScriptBridgeObjectEntry entries;
  QelMutex lock;
  ZoketScriptBridgeObjectTypeTable types;
};

QelBool ZoketScriptBridgeObjectTableConstruct(ZoketScriptBridgeObjectTable* table,
                                              ZoketScriptBridgeObjectTypeTable types, QelAllocator* allocator);
// Clears the user data of every object still held, then drops each entry's
// use once, whatever its count.
void ZoketScriptBridgeObjectTableDestruct(ZoketScriptBridgeObjectTable* table);

// The process-wide object ids. Null or an empty handle gives 0, as does a
// registry that cannot grow.
QelUint ZoketScriptBridgeObjectIdGet(const void* handle);
// Forgets the objects that died since they were given ids. The registry also
// does this by itself as it grows.
void ZoketScriptBridgeObjectIdSweep(void);

namespace qel::bridge {

// The operations of an API type whose handle is Handle (a QelSharedPtr_T)
// and whose user data is set by SetUserData (of the handle or of its record):
//   constexpr ZoketScriptBridgeObjectTypeOps kOps =
//       qel::bridge::ObjectTypeOps<QelSharedPtr_ZoketConnectorImpl, ZoketConnectorSetUserData>();
template <class Handle, auto SetUserData>
constexpr ZoketScriptBridgeObjectTypeOps ObjectTypeOps() {
  static_assert(sizeof(Handle) == sizeof(ZoketScriptBridgeObjectHandle));
  return {[](ZoketScriptBridgeObjectHandle* handle) {
            Handle typed;
            std::memcpy(&typed, handle, sizeof typed);
            using Object = std::remove_pointer_t<decltype(typed.object)>;
            ::qel::SharedPtrOps<Handle, Handle, Object>::ReleaseShared(&typed);
          },
          [](const ZoketScriptBridgeObjectHandle* handle, QelVoidPtr userData) {
            Handle typed;
            std::memcpy(&typed, handle, sizeof typed);
            // The API's setters take the handle or the implementation record.
            if constexpr (std::is_invocable_v<decltype(SetUserData), Handle*, QelVoidPtr>)
              SetUserData(&typed, userData);
            else
              SetUserData(typed.object, userData);
          }};
}

}  // namespace qel::bridge

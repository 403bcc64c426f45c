// ZoketScriptBridge: the one door between page script and the client API.
// A page sends a request text through the scriptable method `get`; the shell
// reads it as a URL relative to "http://localhost/" and hands the parsed
// request to the bridge of the page's MAIN element, which looks the second
// path segment up in its method table and runs that method's handler. The
// handler writes a compact JSON reply: {"result":"ok"} or
// {"result":"ok","data":D}, {"result":"fail"} or {"result":"fail","data":D}.
//
// The bridge also keeps the objects the page holds (object table) and the
// events that wait for the page's next "GetCallbacks" (event queue). Event
// producers run on the client library's threads and find the bridge through
// the user-data value that every object handed to the page carries: a token
// looked up in a process-wide map, never an address inside the bridge, so a
// producer racing with the bridge's destruction finds no bridge and drops its
// event.
//
// Requests and handlers run on the browser thread. The method table is
// constant data of the module, shared by every bridge and read without a
// lock.
#pragma once

#include "Json/QelJson.h"
#include "Os/QelAllocator.h"
#include "Os/QelSharedPtrInline.h"
#include "Os/QelString.h"
#include "Types/QelTypes.h"
#include "Utils/QelUri.h"
#include "ZoketClientPlugIn/ZoketScriptBridgeEventQueue.h"
#include "ZoketClientPlugIn/ZoketScriptBridgeObjectTable.h"
#include "ZoketClientPlugIn/ZoketScriptBridgeText.h"

struct ZoketScriptBridgeImpl;
QEL_SHAREDPTR_DECLARE(ZoketScriptBridgeImpl)
// The bridge handle; the MAIN plug-in holds the one lasting strong handle.
typedef QelSharedPtr_ZoketScriptBridgeImpl ZoketScriptBridge;

// A method's handler: reads its arguments from the request's query, writes
// the reply (empty on entry) and answers whether it succeeded.
typedef QelBool (*ZoketScriptBridgeHandler)(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);

struct ZoketScriptBridgeMethodRow {
  const char* name;
  ZoketScriptBridgeHandler handler;
};

// Method name to handler, names compared byte for byte (case-sensitive):
// every row of the script interface, each in the first free slot from its
// name's hash on. Built when the module is compiled; every bridge refers
// to the one table.
struct ZoketScriptBridgeMethodTable {
  const ZoketScriptBridgeMethodRow* const* slots;  // null where no row is
  QelSizeT slotCount;                              // a power of two, at least twice the rows
};

struct ZoketScriptBridgeImpl {
  QelBool constructed;  // destroying a record without it only frees the record
  QelWeakPtr_ZoketScriptBridgeImpl self;
  QelAllocator* allocator;  // of every value the bridge and its handlers make
  ZoketScriptBridgeObjectTable objects;
  ZoketScriptBridgeEventQueue events;
  const ZoketScriptBridgeMethodTable* methods;  // the module's one table
  QelUint64 token;                              // the user-data value of the objects handed to the page
};

// Null (nothing left behind) when memory runs out.
ZoketScriptBridge* ZoketScriptBridgeConstruct(ZoketScriptBridge* bridge, QelAllocator* allocator);
// The same with the object types given: the process's table
// (ZoketScriptBridgeObjectTypes) or, in tests, one of their own.
ZoketScriptBridge* ZoketScriptBridgeConstructWithTypes(ZoketScriptBridge* bridge, QelAllocator* allocator,
                                                       ZoketScriptBridgeObjectTypeTable types);
// Releasing the last handle (QelSharedPtr_ZoketScriptBridgeImplDestruct)
// destroys the bridge: the objects it still holds lose their bridge link
// and its references, queued events are dropped.

// The method table every bridge uses.
const ZoketScriptBridgeMethodTable* ZoketScriptBridgeGetMethodTable(void);
ZoketScriptBridgeHandler ZoketScriptBridgeFindMethod(ZoketScriptBridge* bridge, const char* name);
// Runs the method that the request's second path segment names, compared
// with its whole decoded text; false, with the reply left empty, when there
// is none.
QelBool ZoketScriptBridgeDispatch(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelAllocator* ZoketScriptBridgeGetAllocator(ZoketScriptBridge* bridge);
// The value to store as the user data of every object handed to the page;
// ZoketScriptBridgeAcquire turns it back into the bridge.
QelVoidPtr ZoketScriptBridgeGetUserData(ZoketScriptBridge* bridge);
// A strong handle of the bridge whose user-data value this is, or null when
// that bridge is being or has been destroyed. For event producers.
ZoketScriptBridge* ZoketScriptBridgeAcquire(ZoketScriptBridge* bridge, QelVoidPtr userData);
// The most records the event queue holds (ZOKET_SCRIPTBRIDGE_EVENT_QUEUE_LIMIT_DEFAULT
// at construction); at least 1.
void ZoketScriptBridgeSetEventQueueLimit(ZoketScriptBridge* bridge, QelSizeT records);

// Replies. The data, when given, is copied; the caller keeps its own.
void ZoketScriptBridgeReplyOk(ZoketScriptBridge* bridge, const QelJson* data, QelString* reply);
void ZoketScriptBridgeReplyFail(ZoketScriptBridge* bridge, const QelJson* data, QelString* reply);
// The ok reply with members of the data object written as text.
void ZoketScriptBridgeReplyOkWith(ZoketScriptBridge* bridge, const QelJson* data,
                                  const ZoketScriptBridgeTextMember* members, QelSizeT count, QelString* reply);
// Sets "result":"ok" and, with data, "data" in the target object.
void ZoketScriptBridgeSetResultOk(const QelJson* data, QelJson* target);
// Sets the member named after the type: {"objId":id,"objType":type name}.
void ZoketScriptBridgeAddObjectMember(ZoketScriptBridge* bridge, QelUint id, const char* typeName, QelJson* target);
void ZoketScriptBridgeAddNamedObjectMember(ZoketScriptBridge* bridge, QelUint id, const char* typeName,
                                           const char* memberName, QelJson* target);
QelBool ZoketScriptBridgeSetObjectId(QelUint id, QelJson* target);
QelBool ZoketScriptBridgeSetObjectType(const char* typeName, QelJson* target);
QelBool ZoketScriptBridgeSetCallback(const char* eventName, QelJson* target);

// The object table. `handle` points at an API handle of the type's
// QelSharedPtr_T.
//
// Counts one more reference of the page: a new entry takes a use of the
// object. False, counting nothing, when the id is held under another type
// or the type cannot enter the table.
QelBool ZoketScriptBridgeObjectTableAdd(ZoketScriptBridge* bridge, QelUint id, const void* handle,
                                        ZoketScriptBridgeObjectType type);
ZoketScriptBridgeObjectEntry* ZoketScriptBridgeObjectTableFind(ZoketScriptBridge* bridge, QelUint id,
                                                               ZoketScriptBridgeObjectType type);
// The stored handle, lent to a handler for its own run on the browser thread
// (only that thread removes entries); null when the id is not held under the
// type.
const void* ZoketScriptBridgeObjectTableGet(ZoketScriptBridge* bridge, QelUint id, ZoketScriptBridgeObjectType type);
// The page's own value for the object of `id`, beside the bridge link: set
// (false when the id is not held under the type), and read (false when the
// page stored none).
QelBool ZoketScriptBridgeObjectTableSetPageUserData(ZoketScriptBridge* bridge, QelUint id,
                                                    ZoketScriptBridgeObjectType type, QelUint64 value);
QelBool ZoketScriptBridgeObjectTableGetPageUserData(ZoketScriptBridge* bridge, QelUint id,
                                                    ZoketScriptBridgeObjectType type, QelUint64* value);
// Gives back one reference; the entry goes with the last one. The object
// is destroyed, when that was its last use, outside the table's lock. True
// when the entry went.
QelBool ZoketScriptBridgeObjectTableRelease(ZoketScriptBridge* bridge, QelUint id, ZoketScriptBridgeObjectType type);

// The event queue. False when the record was dropped (queue at its limit, or
// no memory).
QelBool ZoketScriptBridgeQueueEvent(ZoketScriptBridge* bridge, const QelJson* record);
// The same with members written as text (ZoketScriptBridgeText.h).
QelBool ZoketScriptBridgeQueueEventWith(ZoketScriptBridge* bridge, const QelJson* record,
                                        const ZoketScriptBridgeTextMember* members, QelSizeT count);
// The handler of "GetCallbacks".
QelBool ZoketScriptBridgeGetCallbacks(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);

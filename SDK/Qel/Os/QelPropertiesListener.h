// Listeners of a property bag: callbacks run before and after every add,
// replace and remove at the bag's own level, either for one name or for all.
#pragma once

#include "Os/QelString.h"
#include "Os/QelVector.h"
#include "Types/QelTypes.h"

struct QelProperties;
struct QelPropertyValue;
struct QelPropertiesListener;

enum QelPropertiesEvent : QelInt {
  QEL_PROPERTIESEVENT_Before = 0,
  QEL_PROPERTIESEVENT_After = 1,
};

// Called on the changing thread with the bag's lock held, with the changed
// name and two values: Before (stored or null, new or null), After (new or
// null, new or null); see QelProperties.h. The result is ignored.
typedef QelBool (*QelPropertiesListenerCallback)(const QelPropertiesListener* listener, QelProperties* properties,
                                                 const QelString* name, const QelPropertyValue* a,
                                                 const QelPropertyValue* b);

struct QelPropertiesListener {
  QelBool allNames;  // true: every name matches and `name` is unused
  QelString name;
  QelPropertiesEvent event;
  QelPropertiesListenerCallback callback;
  QelVoidPtr data;  // the caller's, read by the callback from the record
};

// `name` null makes an all-names listener; otherwise the name is copied with
// its own allocator. Null when the copy fails.
QelPropertiesListener* QelPropertiesListenerConstruct(QelPropertiesListener* listener, QelPropertiesEvent event,
                                                      const QelString* name, QelPropertiesListenerCallback callback,
                                                      QelVoidPtr data);
QelPropertiesListener* QelPropertiesListenerConstructCStr(QelPropertiesListener* listener, QelPropertiesEvent event,
                                                          const char* name, QelPropertiesListenerCallback callback,
                                                          QelVoidPtr data, QelAllocator* allocator);
QelPropertiesListener* QelPropertiesListenerConstructCopy(QelPropertiesListener* listener,
                                                          const QelPropertiesListener* source);
void QelPropertiesListenerDestruct(QelPropertiesListener* listener);
// Null, with the listener unchanged, when the name cannot be copied.
QelPropertiesListener* QelPropertiesListenerAssign(QelPropertiesListener* listener,
                                                   const QelPropertiesListener* source);
// Same matching (all names, or equal names), event, callback and data.
QelBool QelPropertiesListenerEqual(const QelPropertiesListener* listener, const QelPropertiesListener* other);
QelPropertiesEvent QelPropertiesListenerGetEvent(const QelPropertiesListener* listener);
// Null for an all-names listener.
const QelString* QelPropertiesListenerGetName(const QelPropertiesListener* listener);
QelVoidPtr QelPropertiesListenerGetData(const QelPropertiesListener* listener);

QEL_VECTOR_DECLARE(QelPropertiesListener)

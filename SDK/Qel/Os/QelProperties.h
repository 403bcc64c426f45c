// QelProperties: a thread-safe bag of named QelPropertyValues, ordered by
// name (bytes as unsigned, a prefix first).
//
// Names. A dotted name ("a.b.c") addresses a value inside nested bags; set
// and add create the bags on the way. A '.' preceded by a backslash is part
// of the name ("a\.b" is one name, kept with its backslash); a backslash
// cannot itself be escaped. Empty names and names with an empty part ("",
// ".a", "a.", "a..b") fail. Get also reads vector elements: "list[1]",
// "list[0].c". Set and get reach at most 63 levels.
//
// Read-only values. A value stored with its writable flag clear cannot be
// replaced, nor set through by a longer name, but it can be removed. A
// replacement keeps the stored entry's flag; only a newly added entry takes
// the flag of the value given.
//
// Listeners run on the changing thread, with the bag's lock held, before and
// after every add, replace and remove at that bag's level. A change inside a
// nested bag reaches the outer bag as a replacement of the nested bag under
// the whole name, and reaches the nested bag's own listeners through a copy of
// it (their bag argument). Arguments: Before (name, stored or null, new or
// null), After (name, new or null, new or null). Destroying a bag announces
// the removal of each entry; what an assignment replaces, and the copies the
// bag makes for its own work, go without notifications.
//
// Locking. Each bag has its own recursive lock, held by every operation on
// entries or listeners for its whole duration; get and remove also take the
// lock of each nested bag they descend into (parent before child). Copies,
// assignments and merges read their source without its lock: the caller keeps
// the source unchanged meanwhile. Pointers returned by the getters point into
// the bag and stay valid until that entry is replaced or removed or the bag
// is destroyed.
#pragma once

#include "Os/QelMutex.h"
#include "Os/QelOrdered.h"
#include "Os/QelPair.h"
#include "Os/QelPropertiesListener.h"
#include "Os/QelPropertyValue.h"
#include "Os/QelStringVector.h"

QEL_PAIR_DECLARE(QelString, QelPropertyValue)
// Key copy, then value copy; null (nothing kept) when either fails.
QelPair_QelString__QelPropertyValue* QelPair_QelString__QelPropertyValueConstruct(
    QelPair_QelString__QelPropertyValue* pair, const QelString* key, const QelPropertyValue* value);
QelPair_QelString__QelPropertyValue* QelPair_QelString__QelPropertyValueConstructCopy(
    QelPair_QelString__QelPropertyValue* pair, const QelPair_QelString__QelPropertyValue* source);
void QelPair_QelString__QelPropertyValueDestruct(QelPair_QelString__QelPropertyValue* pair);

QEL_ORDERED_MAP_DECLARE(QelString, QelPropertyValue)

struct QelProperties {
  QelMutex lock;
  // Its allocator is the bag's: nodes, names copied from C texts, and the
  // temporary bags of nested sets come from it.
  QelOrderedMap_QelString__QelPropertyValue entries;
  QelVector_QelPropertiesListener listeners;  // in registration order
};

// ----------------------------------------------------------- the whole bag
// Results: the bag, or null on failure.

QelProperties* QelPropertiesConstruct(QelProperties* properties, QelAllocator* allocator);
// A deep copy of the entries and listeners, bound to the source's allocator.
QelProperties* QelPropertiesConstructCopy(QelProperties* properties, const QelProperties* source);
// Removes the entries one by one in name order, each with its notifications;
// the owner guarantees that nobody else uses the bag any more.
void QelPropertiesDestruct(QelProperties* properties);
// Replaces the entries and listeners by copies made with the bag's own
// allocator (the old entries go silently); on failure the bag is unchanged.
QelProperties* QelPropertiesAssign(QelProperties* properties, const QelProperties* source);
// Always false: bags have no equality.
QelBool QelPropertiesEqual(const QelProperties* properties, const QelProperties* other);
QelAllocator* QelPropertiesGetAllocator(const QelProperties* properties);
// Sets every entry of the source into the bag, merging nested bags at every
// level; entries the source does not name remain, read-only entries are left
// as they are. Null when memory runs out, with the entries set so far kept.
QelProperties* QelPropertiesMerge(QelProperties* properties, const QelProperties* source);
// Appends copies of the names of the bag's own entries, in order. On failure
// the vector is cleared and false returned.
QelBool QelPropertiesGetNames(QelProperties* properties, QelVector_QelString* names);
// Replaces the output by the bag's JSON object: {"name":<value JSON>,...}.
// Null, with the output unchanged, on failure.
QelString* QelPropertiesToJson(QelProperties* properties, QelString* output);
// Appends a copy of the listener (no duplicate check).
QelBool QelPropertiesAddListener(QelProperties* properties, const QelPropertiesListener* listener);
// Removes the first listener equal to the given one; true when there was one.
QelBool QelPropertiesRemoveListener(QelProperties* properties, const QelPropertiesListener* listener);

// ---------------------------------------------------------- values by name
// Every operation takes the name as C text, or as a QelString with the suffix
// Str. Set adds, or replaces a writable value; Add fails when the name exists.

QelBool QelPropertiesAddValue(QelProperties* properties, const char* name, const QelPropertyValue* value);
QelBool QelPropertiesAddValueStr(QelProperties* properties, const QelString* name, const QelPropertyValue* value);
QelBool QelPropertiesSetValue(QelProperties* properties, const char* name, const QelPropertyValue* value);
QelBool QelPropertiesSetValueStr(QelProperties* properties, const QelString* name, const QelPropertyValue* value);
// An emptied nested bag stays.
QelBool QelPropertiesRemoveValue(QelProperties* properties, const char* name);
QelBool QelPropertiesRemoveValueStr(QelProperties* properties, const QelString* name);
const QelPropertyValue* QelPropertiesGetValue(QelProperties* properties, const char* name);
const QelPropertyValue* QelPropertiesGetValueStr(QelProperties* properties, const QelString* name);
const QelPropertyValueType* QelPropertiesGetType(QelProperties* properties, const char* name);
const QelPropertyValueType* QelPropertiesGetTypeStr(QelProperties* properties, const QelString* name);

// Typed forms: Set<Kind> and Add<Kind> build a temporary value of the kind
// from the payload and the writable flag (false when it cannot be built);
// Get<Kind> points at the payload stored under the name, or is null when the
// name is absent or holds another kind.
#define QEL_PROPERTIES_DECLARE_SETTERS_(Kind, Payload)                                                            \
  QelBool QelPropertiesSet##Kind(QelProperties* properties, const char* name, Payload payload, QelBool writable); \
  QelBool QelPropertiesSet##Kind##Str(QelProperties* properties, const QelString* name, Payload payload,          \
                                      QelBool writable);                                                          \
  QelBool QelPropertiesAdd##Kind(QelProperties* properties, const char* name, Payload payload, QelBool writable); \
  QelBool QelPropertiesAdd##Kind##Str(QelProperties* properties, const QelString* name, Payload payload,          \
                                      QelBool writable);
#define QEL_PROPERTIES_DECLARE_GETTERS_(Kind, Stored)                         \
  Stored QelPropertiesGet##Kind(QelProperties* properties, const char* name); \
  Stored QelPropertiesGet##Kind##Str(QelProperties* properties, const QelString* name);
#define QEL_PROPERTIES_DECLARE_KIND_(Kind, Payload, Stored) \
  QEL_PROPERTIES_DECLARE_SETTERS_(Kind, Payload)            \
  QEL_PROPERTIES_DECLARE_GETTERS_(Kind, Stored)

QEL_PROPERTIES_DECLARE_KIND_(Bool, QelBool, const QelBool*)
QEL_PROPERTIES_DECLARE_KIND_(Int, QelInt, const QelInt*)
QEL_PROPERTIES_DECLARE_KIND_(Int16, QelInt16, const QelInt16*)
QEL_PROPERTIES_DECLARE_KIND_(Int64, QelInt64, const QelInt64*)
QEL_PROPERTIES_DECLARE_KIND_(Uint, QelUint, const QelUint*)
QEL_PROPERTIES_DECLARE_KIND_(Uint16, QelUint16, const QelUint16*)
QEL_PROPERTIES_DECLARE_KIND_(SizeT, QelSizeT, const QelSizeT*)
QEL_PROPERTIES_DECLARE_KIND_(Float32, QelFloat32, const QelFloat32*)
QEL_PROPERTIES_DECLARE_KIND_(Float64, QelFloat64, const QelFloat64*)
QEL_PROPERTIES_DECLARE_KIND_(Time, QelTime, const QelTime*)
QEL_PROPERTIES_DECLARE_KIND_(Ptr, QelVoidPtr, const QelVoidPtr*)
QEL_PROPERTIES_DECLARE_KIND_(String, const QelString*, const QelString*)
// The string value built from C text with the bag's allocator.
QEL_PROPERTIES_DECLARE_SETTERS_(StringCStr, const char*)
// Get returns the nested bag itself.
QEL_PROPERTIES_DECLARE_KIND_(Properties, const QelProperties*, QelProperties*)
QEL_PROPERTIES_DECLARE_KIND_(Vector, const QelVector_QelPropertyValue*, const QelVector_QelPropertyValue*)
// Payloads are QelSharedPtr_<T> and QelWeakPtr_<T> records of any T.
QEL_PROPERTIES_DECLARE_KIND_(SharedPtr, const void*, const void*)
QEL_PROPERTIES_DECLARE_KIND_(WeakPtr, const void*, const void*)

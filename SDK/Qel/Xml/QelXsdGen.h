// The generated-type runtime: every behaviour of generated bindings, written
// once over the record descriptions of QelXsdGenModel.h. Generated headers
// declare the records and give every name of a binding as a one-line inline
// function that casts its arguments and calls one of these.
//
// Objects are held through handles (QelXsdHandle.h); copies share records
// and every change first makes its record unique (copy on write). Nothing
// here logs, locks or starts threads; memory comes only from the allocators
// given or stored in the records, and every failure is answered by null or
// false with nothing changed or built left behind.
#pragma once

#include "Os/QelAllocator.h"
#include "Os/QelBasicVectors.h"
#include "Os/QelString.h"
#include "Os/QelStringVector.h"
#include "Os/QelVector.h"
#include "Types/QelTypes.h"
#include "Xml/QelXsdGenModel.h"
#include "Xml/QelXsdHandle.h"
#include "Xml/QelXsdParserFlags.h"

// Declares a generated handle type T: its record (defined by the generated
// header), the shared pointer QelSharedPtr_T with T as its other name, and
// the vector of such handles QelVector_T.
#define QEL_XSDGEN_HANDLE(T)   \
  struct QelXsdRecord_##T;     \
  struct QelSharedPtr_##T {    \
    QelSharedPtrRefCount* ref; \
    QelXsdRecord_##T* object;  \
    QelAllocator* allocator;   \
    QelXsdDeleter deleter;     \
  };                           \
  typedef QelSharedPtr_##T T;  \
  QEL_VECTOR_DECLARE_STRUCT(T)

// The casts of generated names to the untyped records.
#define QEL_XSDGEN_H(x) reinterpret_cast<QelXsdHandle*>(x)
#define QEL_XSDGEN_CH(x) reinterpret_cast<const QelXsdHandle*>(x)
#define QEL_XSDGEN_V(x) reinterpret_cast<QelXsdHandleVector*>(x)
#define QEL_XSDGEN_CV(x) reinterpret_cast<const QelXsdHandleVector*>(x)

// How a setter's value is given: as the member's own representation, as
// NUL-terminated text, or as a QelString (an unset buffer counts as "").
enum : QelUint { QEL_XSDGEN_Value = 0, QEL_XSDGEN_CStr = 1, QEL_XSDGEN_QelString = 2 };

// ---------------------------------------------------------------- records

// A record from the allocator with the allocator stored and no member built.
void* QelXsdGenAllocate(const QelXsdGenRecord* model, QelAllocator* allocator);
// Clears the presence word (and a choice's index) of a record whose members
// were never built.
void QelXsdGenInit(const QelXsdGenRecord* model, void* record);
// A default record: presence clear, required members at their defaults, each
// part made the same way and held by a new handle. Null when any step fails.
void* QelXsdGenConstructRecord(const QelXsdGenRecord* model, QelAllocator* allocator);
// A default record whose required values come from `values`, as
// QelXsdGenConstructWithValues takes them; null, with nothing left built,
// when any step fails.
void* QelXsdGenConstructRecordWithValues(const QelXsdGenRecord* model, const QelUint16* targets, QelUint count,
                                         const void* const* values, QelUint stringForm, QelAllocator* allocator);
// A choice record holding the member; null, with nothing left built, when
// the record or the value cannot be made.
void* QelXsdGenConstructChoiceRecord(const QelXsdGenRecord* model, QelUint member, const void* value, QelUint form,
                                     QelAllocator* allocator);
// Copies the present members into an allocated record (strings get their own
// storage with the source member's allocator, handles and their vectors are
// shared), then the presence word and the allocator. Null, with nothing
// left built, when a copy fails.
void* QelXsdGenCopyRecord(const QelXsdGenRecord* model, void* record, const void* source);
// Destroys the present members; the record stays allocated.
void QelXsdGenDestructRecord(const QelXsdGenRecord* model, void* record);
// A record without a handle (a "body") copied from what the handle holds,
// the handle then released; null, with the handle released all the same,
// when the handle holds nothing or the copy fails. Builds bodies through
// the constructors of handles.
void* QelXsdGenTakeBody(QelXsdHandle* x, const QelXsdGenRecord* model, QelAllocator* allocator);
// The default deleter: destroys the members and gives the record back.
void QelXsdGenDeleteRecord(const QelXsdGenRecord* model, void* record, QelAllocator* allocator);

// ---------------------------------------------------------------- handles

QelXsdHandle* QelXsdGenConstructFromRecord(QelXsdHandle* x, const QelXsdGenRecord* model, void* record,
                                           QelAllocator* allocator);
// A handle to a default record; null (an empty handle) when any step fails.
QelXsdHandle* QelXsdGenConstruct(QelXsdHandle* x, const QelXsdGenRecord* model, QelAllocator* allocator);
// A default record whose required values come from `values`. Value i goes
// to the member targets[2i] or, unless targets[2i+1] is QEL_XSDGEN_SELF, to
// member targets[2i+1] of that part's record (the simple content of a type,
// the required members of its parts, or the record's own required members).
// Strings are given in `stringForm`, every other value by pointer to its
// representation. Null (an empty handle) when any step fails.
QelXsdHandle* QelXsdGenConstructWithValues(QelXsdHandle* x, const QelXsdGenRecord* model, const QelUint16* targets,
                                           QelUint count, const void* const* values, QelUint stringForm,
                                           QelAllocator* allocator);
// Copy on write: false when the handle holds no record or the copy fails
// (the shared record then stays as it was).
QelBool QelXsdGenMakeUnique(QelXsdHandle* x, const QelXsdGenRecord* model);
// A deep copy, each record made with its source's own allocator; null when
// the source holds no record or memory runs out.
QelXsdHandle* QelXsdGenClone(QelXsdHandle* x, const QelXsdHandle* source, const QelXsdGenRecord* model);
// The record's allocator; null for an empty handle.
QelAllocator* QelXsdGenGetAllocator(const QelXsdHandle* x, const QelXsdGenRecord* model);

// ---------------------------------------------------------------- members

// The member, or null when the handle holds no record, the member is absent
// or (in a choice) not the chosen one.
const void* QelXsdGenGet(const QelXsdHandle* x, const QelXsdGenRecord* model, QelUint member);
// Copy-on-write setter: makes the record unique, then assigns a present or
// required member or constructs an absent one and marks it present; in a
// choice, replaces the chosen member. The stored member, or null with the
// object unchanged (a failed vector assignment leaves the member empty).
void* QelXsdGenSet(QelXsdHandle* x, const QelXsdGenRecord* model, QelUint member, const void* value, QelUint form);
// The same through a part of a type record: the type record, then the part,
// then the member. Null, with nothing changed, while an optional part is absent.
void* QelXsdGenSetInPart(QelXsdHandle* x, const QelXsdGenRecord* model, QelUint part, QelUint member, const void* value,
                         QelUint form);
// The same through `depth` nested records, path[i] naming the handle member
// of each record on the way; every record on the way is made unique. Null
// when one of them is absent.
void* QelXsdGenSetAt(QelXsdHandle* x, const QelXsdGenRecord* model, const QelUint16* path, QelUint depth,
                     QelUint member, const void* value, QelUint form);
// A new choice record holding the member; null when any step fails.
QelXsdHandle* QelXsdGenConstructWithChoice(QelXsdHandle* x, const QelXsdGenRecord* model, QelUint member,
                                           const void* value, QelUint form, QelAllocator* allocator);
// The chosen member's index (0 for none), and its element name ("Unknown
// enum" for none or an index outside the choice).
QelUint QelXsdGenGetChoice(const QelXsdHandle* x);
const char* QelXsdGenGetChoiceName(const QelXsdHandle* x, const QelXsdGenRecord* model);
// The element name of the member with that index, the same way.
const char* QelXsdGenChoiceName(const QelXsdGenRecord* model, QelUint index);

// ---------------------------------------------------------------- vectors

// Clones of the source's elements, each with its own record's allocator, in
// storage from the source's allocator. Null, with nothing left, when any
// clone or slot cannot be had.
QelXsdHandleVector* QelXsdGenVectorConstructClone(QelXsdHandleVector* x, const QelXsdHandleVector* source,
                                                  const QelXsdGenRecord* model);

// ---------------------------------------------------------------- writing

// Writers append to `output` and answer false at the first failed write,
// leaving what was written. A non-zero low byte of `flags` selects short
// element names; the flags go unchanged to every nested writer.

// The object as an element: the start tag (declaring `namespaceUri` when
// given), the attributes, then the text and child elements, then the end tag.
// Without a name: a type writes its content alone, an attribute record
// nothing; content and choice records never write an element of their own.
QelBool QelXsdGenSerialize(const QelXsdHandle* x, const QelXsdGenRecord* model, const char* name, const char* prefix,
                           const char* namespaceUri, const char* namespaceInForce, QelUint flags, QelString* output);
// The child elements, text and kept children only.
QelBool QelXsdGenSerializeMembers(const QelXsdHandle* x, const QelXsdGenRecord* model, const char* namespaceInForce,
                                  QelUint flags, QelString* output);
// One member of a content or choice record as its element (under its short
// name when the low byte of `flags` asks for one, declaring its namespace
// unless it is the one in force), or a wildcard's kept markup as it stands.
QelBool QelXsdGenWriteMember(const QelXsdGenRecord* model, QelUint member, const void* value,
                             const char* namespaceInForce, QelUint flags, QelString* output);
// The attributes only, each as a blank, name="value".
QelBool QelXsdGenSerializeAttributes(const QelXsdHandle* x, const QelXsdGenRecord* model, QelString* output);
// Every element under the one name.
QelBool QelXsdGenVectorSerialize(const QelXsdHandleVector* x, const QelXsdGenRecord* model, const char* name,
                                 const char* prefix, const char* namespaceUri, const char* namespaceInForce,
                                 QelUint flags, QelString* output);
// A global element under its own name, declaring its namespace unless it is
// the one in force.
QelBool QelXsdGenSerializeElement(const QelXsdHandle* x, const QelXsdGenElement* element, const char* namespaceInForce,
                                  QelUint flags, QelString* output);
// A global element as a document root, its namespace declared.
QelBool QelXsdGenEncodeRoot(const QelXsdHandle* x, const QelXsdGenElement* element, QelUint flags, QelString* output);

// ---------------------------------------------------------------- enumerations

// The name, or "ERROR!" for a value outside the table.
const char* QelXsdGenEnumToCStr(const QelXsdGenEnum* model, QelUint value);
// Appends the name; null, with nothing appended, for a value outside the table.
QelString* QelXsdGenEnumAppendToString(const QelXsdGenEnum* model, QelUint value, QelString* output);
// Stores the index of the name equal to the text byte for byte and answers
// the value; anything else leaves the value as it was and answers null.
QelUint* QelXsdGenEnumConstructFromString(const QelXsdGenEnum* model, QelUint* value, const QelString* text);
// The same for the reader, which does not look: always true.
QelBool QelXsdGenEnumFromString(const QelXsdGenEnum* model, QelUint* value, const QelString* text);
// The value's name (for a fixed enumeration its only name, whatever the
// value) inside the element when a name is given, alone otherwise; for a
// value outside the table, empty text when the model says so, else false with
// nothing written.
QelBool QelXsdGenEnumSerialize(const QelXsdGenEnum* model, QelUint value, const char* name, const char* prefix,
                               const char* namespaceUri, QelString* output);
// A new value from the allocator, holding the enumeration's unset value.
QelUint* QelXsdGenEnumCreate(const QelXsdGenEnum* model, QelAllocator* allocator);
void QelXsdGenEnumDestroy(void* value, QelAllocator* allocator);

// ---------------------------------------------------------------- reading

// Reads a whole document through the root cell of a global element with the
// given reader flags: the new object (a handle from the allocator, ended with
// QelXsdGenDelete), or null for null text or allocator, a document the reader
// refuses, or want of memory.
QelXsdHandle* QelXsdGenConstructFromXml(const QelXsdGenElement* element, const char* text, QelSizeT length,
                                        QelUint parserFlags, QelAllocator* allocator);
// The same through the reader's one-shot parse with flags 0.
QelXsdHandle* QelXsdGenCreateFromXml(const QelXsdGenElement* element, const char* text, QelSizeT length,
                                     QelAllocator* allocator);
// Releases the object and gives its handle back to the record's allocator.
void QelXsdGenDelete(QelXsdHandle* x, const QelXsdGenRecord* model);

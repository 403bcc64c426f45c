// The constant description of every generated record: its size, where its
// allocator and presence word lie, and one entry per member with its name,
// short name, namespace, kind, offset, presence bit and nested record or
// enumeration. The generated-type runtime (QelXsdGen.h) construct, copies,
// clones, destroys, writes and reads records by walking these tables alone;
// the generator writes them, one set per binding.
#pragma once

#include "Types/QelTypes.h"
#include "Xml/QelXsdDescriptors.h"
#include "Xml/QelXsdHandle.h"

// What a member holds.
enum : QelUint8 {
  QEL_XSDGEN_String = 0,  // QelString, escaped when written
  QEL_XSDGEN_RawString,   // QelString written as it stands (kept markup, raw attribute text)
  QEL_XSDGEN_Bool,        // QelBool
  QEL_XSDGEN_Int8,
  QEL_XSDGEN_Uint8,
  QEL_XSDGEN_Int16,
  QEL_XSDGEN_Uint16,
  QEL_XSDGEN_Int,
  QEL_XSDGEN_Uint,
  QEL_XSDGEN_Int64,
  QEL_XSDGEN_Uint64,
  QEL_XSDGEN_Float32,
  QEL_XSDGEN_Float64,
  QEL_XSDGEN_Enum,             // 32-bit index into the enumeration's names
  QEL_XSDGEN_Handle,           // handle of the target record
  QEL_XSDGEN_HandleVector,     // vector of handles of the target record
  QEL_XSDGEN_StringVector,     // QelVector_QelString, each escaped
  QEL_XSDGEN_RawStringVector,  // QelVector_QelString, each as it stands
  QEL_XSDGEN_UintVector,       // QelVector_QelUint, each in decimal
};

// How a member appears in XML.
enum : QelUint8 {
  QEL_XSDGEN_Attribute = 0,  // an attribute of the element
  QEL_XSDGEN_Element,        // child elements under the member's name
  QEL_XSDGEN_Group,          // a nested group record: its members, without an element of its own
  QEL_XSDGEN_Wildcard,       // kept child elements, raw
  QEL_XSDGEN_Text,           // the element's character content
  QEL_XSDGEN_Part,           // a type record's attribute, content or complex base part
};

// What a record is.
enum : QelUint8 {
  QEL_XSDGEN_TypeRecord = 0,  // one member per part
  QEL_XSDGEN_SequenceRecord,  // a sequence or all group's members
  QEL_XSDGEN_ChoiceRecord,    // member index at offset 0, then one value slot
  QEL_XSDGEN_AttributeRecord,
};

// A record without a presence word.
constexpr QelUint16 QEL_XSDGEN_NO_PRESENCE = 0xFFFF;
// A value target of QelXsdGenConstructWithValues that is the member itself.
constexpr QelUint16 QEL_XSDGEN_SELF = 0xFFFF;
// The value of an enumeration that holds none of its names: what its create
// and construct give, and what an unknown name leaves.
constexpr QelUint QEL_XSDGEN_ENUM_UNSET = 0xFFFFFFFFu;
// The one value of the marker enumerations of elements without content
// (`enum <Name> empty`), whose text is empty; every binding shares it.
constexpr QelUint QEL_XSD_EMPTY = 0;

struct QelXsdGenRecord;

// Replaces a member's writer (a binding's hook): the member's value, its
// element name (or "" for attributes and text), the namespace to declare,
// the namespace in force, the flags and the output.
typedef QelBool (*QelXsdGenMemberWriter)(const void* value, const char* name, const char* namespaceUri,
                                         const char* namespaceInForce, QelUint flags, QelString* output);

// The bounds the reader holds an integer member's values to.
struct QelXsdGenRange {
  QelInt64 low;
  QelInt64 high;
};

struct QelXsdGenMember {
  const char* name;              // element or attribute name as written; "" for parts, groups, wildcards, text
  const char* shortName;         // the short alias, "" when none
  const char* namespaceUri;      // elements: the namespace they are written in
  const void* source;            // the particle or attribute use through which the reader delivers it
  const void* target;            // handles and vectors: QelXsdGenRecord; enumerations: QelXsdGenEnum
  const char* defaultText;       // attributes: the value a read attribute record starts with, or null
  QelXsdGenMemberWriter writer;  // null for the generic writer
  QelUint presenceBit;           // 0 for a required member
  QelUint choiceIndex;           // choice members: the index that selects it
  QelUint16 offset;
  QelUint8 kind;
  QelUint8 role;
  const QelXsdGenRange* range;  // integer elements read only within these bounds; null for any value
};

struct QelXsdGenRecord {
  const char* name;  // the handle type's name
  QelXsdDeleter deleter;
  const QelXsdGenMember* members;
  QelUint memberCount;
  QelUint size;
  QelUint16 allocatorOffset;
  QelUint16 presenceOffset;  // QEL_XSDGEN_NO_PRESENCE when every member is required
  QelUint8 shape;
};

struct QelXsdGenEnum {
  const char* name;
  const char* const* names;  // in schema order; the value is the index
  QelUint count;
  QelUint unsetValue;  // what create and construct store
  QelUint8 fixed;      // the only name is written whatever the value
  // A value outside the table is written as empty text, as the session
  // protocols' peers expect; otherwise it fails the writer.
  QelUint8 emptyOutside;
};

// A global element: what its writers and its reading entry points use.
struct QelXsdGenElement {
  const char* name;
  const char* namespaceUri;
  const QelXsdGenRecord* type;
  const QelXsdParticle* const* root;  // the cell the reader is constructed on
};

// Everything one binding generated, for tests that walk a whole binding.
struct QelXsdGenBinding {
  const char* name;
  const QelXsdGenRecord* const* records;
  QelUint recordCount;
  const QelXsdGenEnum* const* enums;
  QelUint enumCount;
  const QelXsdGenElement* const* elements;
  QelUint elementCount;
  QelUint simpleElementCount;  // global elements of a string or enumeration type, not in `elements`
};

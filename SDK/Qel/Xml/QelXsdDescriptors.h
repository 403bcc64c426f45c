// The read-only descriptor records through which a generated binding
// describes its XML schema: one record per type, element, attribute,
// attribute set, content-model group and particle, linked into a graph whose
// entry point is the particle of the binding's document element. The reader
// walks the graph and builds values only through the callbacks the records
// carry.
//
// Records are compared by address, so they must stay distinct constant
// objects: never build with options that merge identical constants
// (-fmerge-all-constants, identical-data folding).
#pragma once

#include "Os/QelAllocator.h"
#include "Os/QelString.h"
#include "Types/QelTypes.h"
#include "Xml/QelXsdParserFlags.h"

struct QelXsdParticle;
struct QelXsdModelGroup;
struct QelXsdAttributeSet;
struct QelXsdAttributeUse;
struct QelXsdTypeRef;
struct QelXsdSimpleType;

// Callbacks. Every create receives the reader's allocator and returns a new
// value owned by the caller (null when memory runs out); the reader destroys
// every value it created with the same descriptor's destroy, also after a set
// callback stored it, so set callbacks take their own share, a copy, or the
// value's contents (leaving it fit for destroy).
typedef void* (*QelXsdCreateFunction)(QelAllocator* allocator);
typedef void (*QelXsdDestroyFunction)(void* value, QelAllocator* allocator);
// Complex types: stores a finished part (attributes, base or content); the
// part is told by the particle's address.
typedef QelBool (*QelXsdSetMemberFunction)(void* typeValue, void* partValue, const QelXsdParticle* particle);
// The string that collects the character data of an element of the type.
typedef QelString* (*QelXsdTextAccessorFunction)(void* typeValue);
// Simple types: true when the text is a valid lexical form.
typedef QelBool (*QelXsdValidateFunction)(const void* context, const QelString* text);
// Simple types: stores the text's value; may leave the value untouched when
// the text does not convert. The reader does not look at the result.
typedef QelBool (*QelXsdConvertFunction)(void* value, const QelString* text);
// Simple types: makes an empty value in caller storage; the storage or null.
typedef void* (*QelXsdConstructFunction)(void* storage, QelAllocator* allocator);
// Particles: stores one finished occurrence into the holder.
typedef QelBool (*QelXsdParticleSetFunction)(void* holder, void* value);
// Groups: stores a member's value; the member is told by its particle's address.
typedef QelBool (*QelXsdGroupSetFunction)(void* groupValue, void* memberValue, const QelXsdParticle* member);
// Attribute sets: stores one attribute's value.
typedef QelBool (*QelXsdAttributeSetSetFunction)(void* setValue, void* attributeValue, const QelXsdAttributeUse* use);
// Attribute uses: stores the converted simple value.
typedef QelBool (*QelXsdAttributeUseSetFunction)(void* attributeValue, void* simpleValue);

// Kinds of type reference.
enum : QelUint { QEL_XSDTYPEREF_Simple = 0, QEL_XSDTYPEREF_Complex = 1 };

// Particle kinds.
enum : QelUint {
  QEL_XSDPARTICLE_Element = 0,
  QEL_XSDPARTICLE_Reference = 1,
  QEL_XSDPARTICLE_Attributes = 2,
  QEL_XSDPARTICLE_Type = 3,
  QEL_XSDPARTICLE_Group = 4,
  QEL_XSDPARTICLE_Any = 5,
  QEL_XSDPARTICLE_GroupReference = 6,
};

// Compositors of content-model groups.
enum : QelUint { QEL_XSDCOMPOSITOR_Choice = 0, QEL_XSDCOMPOSITOR_Sequence = 1, QEL_XSDCOMPOSITOR_All = 2 };

// Kinds of attribute use.
enum : QelUint { QEL_XSDATTRIBUTEUSE_Declaration = 0, QEL_XSDATTRIBUTEUSE_Reference = 1 };

// maxOccurs of an unbounded particle.
constexpr QelUint QEL_XSD_UNBOUNDED = 0xFFFFFFFFu;

// A complex or simple type. A simple type uses the first seven fields, with
// its validation context and facet in the places of the text accessor and
// the attribute particle.
struct QelXsdType {
  const char* name;
  const char* namespaceUri;
  QelXsdCreateFunction create;
  QelXsdDestroyFunction destroy;
  QelXsdSetMemberFunction setMember;  // null for simple types
  union {
    QelXsdTextAccessorFunction textAccessor;  // complex: null when the type keeps no text
    const void* validationContext;            // simple: first argument of validate
  };
  union {
    const QelXsdParticle* attributeParticle;  // complex: of kind attributes, or null
    const QelXsdSimpleType* facet;            // simple
  };
  const QelXsdParticle* baseParticle;     // complex: of kind type, naming the base type, or null
  const QelXsdParticle* contentParticle;  // complex: the content model, or null
};

// The facet of a simple type.
struct QelXsdSimpleType {
  const char* xsdName;
  QelXsdValidateFunction validate;
  QelXsdConvertFunction convert;
  QelXsdConstructFunction construct;  // null for the number and boolean types
};

struct QelXsdTypeRef {
  QelUint kind;
  const QelXsdType* simpleType;   // kind simple
  const QelXsdType* complexType;  // kind complex
};

struct QelXsdElement {
  const char* name;
  QelUint hash;
  const char* namespaceUri;
  QelUint qualified;       // low byte: the element's namespace must be the particle's
  const char* shortAlias;  // "" when none
  QelUint aliasHash;       // 0 when none
  const QelXsdTypeRef* type;
};

struct QelXsdAttribute {
  const char* name;  // as written in documents, prefix included
  QelUint hash;
  const QelXsdTypeRef* type;
};

// A use of an element, group, type, attribute set or wildcard inside a
// content model. Exactly the target field of the particle's kind is set;
// targets other than the element go through a cell, so that one binding's
// tables can point at another's.
struct QelXsdParticle {
  QelUint kind;
  const char* namespaceUri;
  QelUint minOccurs;
  QelUint maxOccurs;  // QEL_XSD_UNBOUNDED for no limit
  // Low byte: matched elements are offered to the element callbacks; on a
  // reference particle they are moreover streamed elements, where the reader
  // recovers from errors.
  QelUint streamed;
  QelXsdCreateFunction create;
  QelXsdDestroyFunction destroy;
  QelXsdParticleSetFunction set;
  const QelXsdElement* element;
  const QelXsdParticle* const* referencedParticle;
  const QelXsdAttributeSet* const* attributeSet;
  const QelXsdTypeRef* const* type;
  const QelXsdModelGroup* const* group;
  const QelXsdModelGroup* const* groupReference;
  const QelXsdTypeRef* const* wildcardType;
};

struct QelXsdModelGroup {
  QelUint compositor;
  QelXsdCreateFunction create;
  QelXsdDestroyFunction destroy;
  QelXsdGroupSetFunction set;
  QelUint count;
  const QelXsdParticle* const* members;  // in schema order
  // Low byte: the group's value is not stored into the holder of a group
  // particle that contains it; its members are streamed elements whose
  // values the element callbacks take.
  QelUint streamed;
  // Low byte: a sequence passes over members that do not match an arriving
  // element, required ones included, instead of refusing the element. Some
  // peers send required members out of order or not at all.
  QelUint lenient;
};

struct QelXsdAttributeSet {
  QelXsdCreateFunction create;
  QelXsdDestroyFunction destroy;
  QelXsdAttributeSetSetFunction set;
  QelUint count;
  const QelXsdAttributeUse* const* uses;
  QelUint anyAttribute;  // low byte: attributes matching no use are dropped silently
};

struct QelXsdAttributeUse {
  QelUint kind;
  QelUint use;               // as the schema gives it; not consulted by the reader
  QelUint form;              // as the schema gives it; not consulted by the reader
  const char* namespaceUri;  // "" for unqualified attributes; not consulted by the reader
  QelXsdCreateFunction create;
  QelXsdDestroyFunction destroy;
  QelXsdAttributeUseSetFunction set;
  const QelXsdAttribute* declaration;              // kind declaration
  const QelXsdAttributeUse* const* referencedUse;  // kind reference
};

// The name hash: h = h * 33 + c over the bytes taken as signed 8-bit values,
// from 0, modulo 2 to the 32nd. Usable in constant tables.
constexpr QelUint QelXsdNameHashBytes(const char* bytes, QelSizeT length) {
  QelUint hash = 0;
  for (QelSizeT i = 0; i < length; ++i) {
    hash = hash * 33u + static_cast<QelUint>(static_cast<int>(static_cast<signed char>(bytes[i])));
  }
  return hash;
}
constexpr QelUint QelXsdNameHashCStr(const char* text) {
  QelSizeT length = 0;
  while (text[length] != '\0') ++length;
  return QelXsdNameHashBytes(text, length);
}

// Field reads by kind: null when the particle or reference is of another kind.
inline const QelXsdElement* QelXsdParticleGetElement(const QelXsdParticle* particle) {
  return particle->kind == QEL_XSDPARTICLE_Element ? particle->element : nullptr;
}
inline const QelXsdParticle* QelXsdParticleGetReferencedParticle(const QelXsdParticle* particle) {
  return particle->kind == QEL_XSDPARTICLE_Reference ? *particle->referencedParticle : nullptr;
}
inline const QelXsdAttributeSet* QelXsdParticleGetAttributeSet(const QelXsdParticle* particle) {
  return particle->kind == QEL_XSDPARTICLE_Attributes ? *particle->attributeSet : nullptr;
}
inline const QelXsdTypeRef* QelXsdParticleGetTypeRef(const QelXsdParticle* particle) {
  return particle->kind == QEL_XSDPARTICLE_Type ? *particle->type : nullptr;
}
inline const QelXsdModelGroup* QelXsdParticleGetGroup(const QelXsdParticle* particle) {
  return particle->kind == QEL_XSDPARTICLE_Group ? *particle->group : nullptr;
}
inline const QelXsdModelGroup* QelXsdParticleGetGroupReference(const QelXsdParticle* particle) {
  return particle->kind == QEL_XSDPARTICLE_GroupReference ? *particle->groupReference : nullptr;
}
inline const QelXsdTypeRef* QelXsdParticleGetWildcardType(const QelXsdParticle* particle) {
  return particle->kind == QEL_XSDPARTICLE_Any ? *particle->wildcardType : nullptr;
}
inline const QelXsdType* QelXsdTypeRefGetSimpleType(const QelXsdTypeRef* ref) {
  return ref->kind == QEL_XSDTYPEREF_Simple ? ref->simpleType : nullptr;
}
inline const QelXsdType* QelXsdTypeRefGetComplexType(const QelXsdTypeRef* ref) {
  return ref->kind == QEL_XSDTYPEREF_Complex ? ref->complexType : nullptr;
}
inline const QelXsdAttribute* QelXsdAttributeUseGetDeclaration(const QelXsdAttributeUse* use) {
  return use->kind == QEL_XSDATTRIBUTEUSE_Declaration ? use->declaration : nullptr;
}
inline const QelXsdAttributeUse* QelXsdAttributeUseGetReferencedUse(const QelXsdAttributeUse* use) {
  return use->kind == QEL_XSDATTRIBUTEUSE_Reference ? *use->referencedUse : nullptr;
}

// The compositor the reader applies under its flags.
inline QelUint QelXsdModelGroupGetCompositor(const QelXsdModelGroup* group, QelUint parserFlags) {
  if (group->compositor == QEL_XSDCOMPOSITOR_Sequence && (parserFlags & QEL_XSDPARSER_SequenceAsAll) != 0) {
    return QEL_XSDCOMPOSITOR_All;
  }
  return group->compositor;
}

// Callback calls, arguments passed through.
inline void* QelXsdTypeCreate(const QelXsdType* type, QelAllocator* allocator) { return type->create(allocator); }
inline void QelXsdTypeDestroy(const QelXsdType* type, void* value, QelAllocator* allocator) {
  type->destroy(value, allocator);
}
inline QelBool QelXsdTypeSetMember(const QelXsdType* type, void* value, void* part, const QelXsdParticle* particle) {
  return type->setMember(value, part, particle);
}
inline void* QelXsdParticleCreate(const QelXsdParticle* particle, QelAllocator* allocator) {
  return particle->create(allocator);
}
inline void QelXsdParticleDestroy(const QelXsdParticle* particle, void* holder, QelAllocator* allocator) {
  particle->destroy(holder, allocator);
}
inline QelBool QelXsdParticleSet(const QelXsdParticle* particle, void* holder, void* value) {
  return particle->set(holder, value);
}
inline void* QelXsdModelGroupCreate(const QelXsdModelGroup* group, QelAllocator* allocator) {
  return group->create(allocator);
}
inline void QelXsdModelGroupDestroy(const QelXsdModelGroup* group, void* value, QelAllocator* allocator) {
  group->destroy(value, allocator);
}
inline QelBool QelXsdModelGroupSet(const QelXsdModelGroup* group, void* value, void* member,
                                   const QelXsdParticle* particle) {
  return group->set(value, member, particle);
}
inline void* QelXsdAttributeSetCreate(const QelXsdAttributeSet* set, QelAllocator* allocator) {
  return set->create(allocator);
}
inline void QelXsdAttributeSetDestroy(const QelXsdAttributeSet* set, void* value, QelAllocator* allocator) {
  set->destroy(value, allocator);
}
inline QelBool QelXsdAttributeSetSet(const QelXsdAttributeSet* set, void* value, void* attribute,
                                     const QelXsdAttributeUse* use) {
  return set->set(value, attribute, use);
}
inline void* QelXsdAttributeUseCreate(const QelXsdAttributeUse* use, QelAllocator* allocator) {
  return use->create(allocator);
}
inline void QelXsdAttributeUseDestroy(const QelXsdAttributeUse* use, void* value, QelAllocator* allocator) {
  use->destroy(value, allocator);
}
inline QelBool QelXsdAttributeUseSet(const QelXsdAttributeUse* use, void* value, void* simpleValue) {
  return use->set(value, simpleValue);
}

// The hash of the names the descriptor tables carry; checked here against
// known values so that the generator and the reader cannot drift apart.
static_assert(QelXsdNameHashCStr("WebcastersAdded") == 0xDDD8ED65u);
static_assert(QelXsdNameHashCStr("Root") == 0x002EDE04u);
static_assert(QelXsdNameHashCStr("xml:lang") == 0x85AB3CEDu);
static_assert(QelXsdNameHashCStr("lang") == 0x003CE422u);

#include "Xml/Tests/QelXsdTestBinding.h"

#include "Os/QelDataBuffer.h"
#include "Os/QelString.h"
#include "Xml/QelXsdSimpleTypes.h"

#include <cstdio>
#include <new>

namespace qel::test {

namespace {

std::vector<std::string>* trace = nullptr;

// Lines are put together only while a trace is installed.
template <class... Parts>
void Trace(const Parts&... parts) {
  if (trace != nullptr) trace->push_back((std::string() + ... + parts));
}

// Every value the binding makes: the renderings of what was set into it,
// and the text an element of a mixed type collects.
struct Node {
  std::string label;
  std::vector<std::string> parts;
  QelString text;
};

// Without renderings the callbacks only make and destroy values, as cheap
// generated callbacks would; benchmarks measure the reader that way.
bool rendering = true;

// Labels are made only for traces and renderings.
template <class MakeLabel>
Node* NewNode(QelAllocator* allocator, MakeLabel makeLabel) {
  void* block = QelAllocatorAllocate(allocator, sizeof(Node));
  if (block == nullptr) return nullptr;
  Node* node = new (block) Node{};
  QelStringConstructDefault(&node->text, allocator);
  if (rendering || trace != nullptr) node->label = makeLabel();
  Trace("create ", node->label);
  return node;
}

void DestroyNode(void* value, QelAllocator* allocator) {
  Node* node = static_cast<Node*>(value);
  Trace("destroy ", node->label);
  QelStringDestruct(&node->text);
  node->~Node();
  QelAllocatorDeallocate(allocator, node, sizeof(Node));
}

std::string Render(const Node* node) {
  std::string text;
  for (const std::string& part : node->parts) text += (text.empty() ? "" : " ") + part;
  if (!QelStringIsEmpty(&node->text)) {
    text += (text.empty() ? "\"" : " \"") + std::string(QelStringCStr(&node->text), node->text.length) + "\"";
  }
  return text;
}

std::string StringOf(const QelString* string) { return std::string(QelStringCStr(string), string->length); }

std::string RenderSimple(const QelXsdType* type, const void* value) {
  char text[64];
  if (type == &QelXsdSimpleType_QelString || type == &QelXsdSimpleType_AnyType) {
    return StringOf(static_cast<const QelString*>(value));
  }
  if (type == &QelXsdSimpleType_QelInt) {
    std::snprintf(text, sizeof text, "%d", *static_cast<const QelInt*>(value));
  } else if (type == &QelXsdSimpleType_QelUint) {
    std::snprintf(text, sizeof text, "%u", *static_cast<const QelUint*>(value));
  } else if (type == &QelXsdSimpleType_QelUint8) {
    std::snprintf(text, sizeof text, "%u", *static_cast<const QelUint8*>(value));
  } else if (type == &QelXsdSimpleType_QelBool) {
    return *static_cast<const QelBool*>(value) ? "true" : "false";
  } else if (type == &QelXsdSimpleType_QelFloat64) {
    std::snprintf(text, sizeof text, "%g", *static_cast<const QelFloat64*>(value));
  } else if (type == &QelXsdSimpleType_QelDataBuffer) {
    const auto* buffer = static_cast<const QelDataBuffer*>(value);
    std::string hex;
    for (QelUint i = 0; i < buffer->length; ++i) {
      std::snprintf(text, sizeof text, "%02x", buffer->data[i]);
      hex += text;
    }
    return "0x" + hex;
  } else {
    return "?";
  }
  return text;
}

// A set callback may be told to refuse, so that failed hand-overs can be tested.
std::string refusedHolder;

QelBool Store(void* holder, const std::string& part, const std::string& childLabel) {
  Node* node = static_cast<Node*>(holder);
  Trace("set ", node->label, " <- ", childLabel);
  if (!refusedHolder.empty() && node->label == refusedHolder) return false;
  if (!part.empty()) node->parts.push_back(part);
  return true;
}

std::string Label(const void* value) { return static_cast<const Node*>(value)->label; }

std::string ParticleLabel(const QelXsdParticle* particle) {
  switch (particle->kind) {
    case QEL_XSDPARTICLE_Element: return std::string("P:") + particle->element->name;
    case QEL_XSDPARTICLE_Reference: return std::string("P:ref:") + (*particle->referencedParticle)->element->name;
    case QEL_XSDPARTICLE_Attributes: return "P:attributes";
    case QEL_XSDPARTICLE_Type: return "P:base";
    case QEL_XSDPARTICLE_Any: return "P:any";
    default: return "P:group";
  }
}

template <const QelXsdParticle* P>
void* CreateHolder(QelAllocator* allocator) {
  return NewNode(allocator, [] { return ParticleLabel(P); });
}

template <const QelXsdParticle* P>
QelBool SetHolder(void* holder, void* value) {
  if (!rendering) return true;
  switch (P->kind) {
    case QEL_XSDPARTICLE_Element: {
      const QelXsdTypeRef* ref = P->element->type;
      if (ref->kind == QEL_XSDTYPEREF_Simple) {
        return Store(holder, std::string(P->element->name) + "=" + RenderSimple(ref->simpleType, value), "simple");
      }
      return Store(holder, std::string(P->element->name) + "(" + Render(static_cast<Node*>(value)) + ")", Label(value));
    }
    case QEL_XSDPARTICLE_Attributes: {
      const std::string attributes = Render(static_cast<Node*>(value));
      return Store(holder, attributes.empty() ? "" : "[" + attributes + "]", Label(value));
    }
    case QEL_XSDPARTICLE_Type: return Store(holder, "base(" + Render(static_cast<Node*>(value)) + ")", Label(value));
    case QEL_XSDPARTICLE_Any: return Store(holder, "any:" + StringOf(static_cast<QelString*>(value)), "simple");
    default: return Store(holder, Render(static_cast<Node*>(value)), Label(value));
  }
}

template <const QelXsdType* T>
void* CreateType(QelAllocator* allocator) {
  return NewNode(allocator, [] { return std::string("T:") + T->name; });
}

QelBool SetMember(void* type, void* part, const QelXsdParticle*) {
  if (!rendering) return true;
  const Node* node = static_cast<Node*>(part);
  return Store(type, Render(node), node->label);
}

QelString* TextOf(void* type) { return &static_cast<Node*>(type)->text; }

template <const QelXsdModelGroup* G>
void* CreateGroup(QelAllocator* allocator) {
  const char* names[] = {"choice", "sequence", "all"};
  return NewNode(allocator, [&] { return std::string("G:") + names[G->compositor]; });
}

QelBool SetGroupMember(void* group, void* member, const QelXsdParticle*) {
  if (!rendering) return true;
  return Store(group, Render(static_cast<Node*>(member)), Label(member));
}

void* CreateAttributeSet(QelAllocator* allocator) {
  return NewNode(allocator, [] { return std::string("AS"); });
}

const char* DeclarationName(const QelXsdAttributeUse* use) {
  while (use->kind == QEL_XSDATTRIBUTEUSE_Reference) use = *use->referencedUse;
  return use->declaration->name;
}

QelBool SetAttribute(void* set, void* attribute, const QelXsdAttributeUse* use) {
  if (!rendering) return true;
  return Store(set, std::string(DeclarationName(use)) + "=" + Render(static_cast<Node*>(attribute)), Label(attribute));
}

template <const QelXsdAttributeUse* U>
void* CreateUse(QelAllocator* allocator) {
  return NewNode(allocator, [] { return std::string("U:") + DeclarationName(U); });
}

template <const QelXsdAttributeUse* U>
QelBool SetUse(void* attribute, void* value) {
  if (!rendering) return true;
  if (U->kind == QEL_XSDATTRIBUTEUSE_Reference)
    return Store(attribute, Render(static_cast<Node*>(value)), Label(value));
  return Store(attribute, RenderSimple(U->declaration->type->simpleType, value), "simple");
}

}  // namespace

// Builders of the descriptor records; a record's own address selects its
// callbacks.
namespace binding {

constexpr const char kNs[] = "urn:test";
constexpr const char kStreamNs[] = "urn:test:streams";
constexpr const char kClientNs[] = "jabber:client";

constexpr QelXsdElement Element(const char* name, const QelXsdTypeRef* type, QelUint qualified = 0,
                                const char* ns = kNs) {
  return {name, QelXsdNameHashCStr(name), ns, qualified, "", 0, type};
}

template <const QelXsdParticle* P>
constexpr QelXsdParticle Particle(QelUint kind, QelUint min, QelUint max, const char* ns = kNs, QelUint streamed = 0) {
  return {kind,    ns,      min,     max,     streamed, CreateHolder<P>, DestroyNode, SetHolder<P>,
          nullptr, nullptr, nullptr, nullptr, nullptr,  nullptr,         nullptr};
}

template <const QelXsdParticle* P>
constexpr QelXsdParticle ElementParticle(const QelXsdElement* element, QelUint min, QelUint max, const char* ns = kNs) {
  QelXsdParticle particle = Particle<P>(QEL_XSDPARTICLE_Element, min, max, ns);
  particle.element = element;
  return particle;
}

template <const QelXsdParticle* P>
constexpr QelXsdParticle GroupParticle(const QelXsdModelGroup* const* group, QelUint min, QelUint max) {
  QelXsdParticle particle = Particle<P>(QEL_XSDPARTICLE_Group, min, max);
  particle.group = group;
  return particle;
}

template <const QelXsdParticle* P>
constexpr QelXsdParticle AttributesParticle(const QelXsdAttributeSet* const* set) {
  QelXsdParticle particle = Particle<P>(QEL_XSDPARTICLE_Attributes, 1, 1);
  particle.attributeSet = set;
  return particle;
}

const QelXsdTypeRef* const kAnyTypeCell = &QelXsdTypeRef_AnyType;

template <const QelXsdParticle* P>
constexpr QelXsdParticle TypeParticle(const QelXsdTypeRef* const* type) {
  QelXsdParticle particle = Particle<P>(QEL_XSDPARTICLE_Type, 1, 1);
  particle.type = type;
  return particle;
}

template <const QelXsdParticle* P>
constexpr QelXsdParticle AnyParticle(QelUint min, QelUint max) {
  QelXsdParticle particle = Particle<P>(QEL_XSDPARTICLE_Any, min, max);
  particle.wildcardType = &kAnyTypeCell;
  return particle;
}

template <const QelXsdType* T>
constexpr QelXsdType Complex(const char* name, const QelXsdParticle* attributes, const QelXsdParticle* content,
                             bool keepsText = false, const QelXsdParticle* base = nullptr) {
  return {name,
          kNs,
          CreateType<T>,
          DestroyNode,
          SetMember,
          {.textAccessor = keepsText ? TextOf : nullptr},
          {.attributeParticle = attributes},
          base,
          content};
}

constexpr QelXsdTypeRef ComplexRef(const QelXsdType* type) { return {QEL_XSDTYPEREF_Complex, nullptr, type}; }

template <const QelXsdModelGroup* G>
constexpr QelXsdModelGroup Group(QelUint compositor, const QelXsdParticle* const* members, QelUint count,
                                 QelUint streamed = 0, QelUint lenient = 0) {
  return {compositor, CreateGroup<G>, DestroyNode, SetGroupMember, count, members, streamed, lenient};
}

constexpr QelXsdAttributeSet AttributeSet(const QelXsdAttributeUse* const* uses, QelUint count,
                                          QelUint anyAttribute = 0) {
  return {CreateAttributeSet, DestroyNode, SetAttribute, count, uses, anyAttribute};
}

constexpr QelXsdAttribute Attribute(const char* name, const QelXsdTypeRef* type) {
  return {name, QelXsdNameHashCStr(name), type};
}

template <const QelXsdAttributeUse* U>
constexpr QelXsdAttributeUse Use(const QelXsdAttribute* declaration) {
  return {QEL_XSDATTRIBUTEUSE_Declaration, 0, 0, "", CreateUse<U>, DestroyNode, SetUse<U>, declaration, nullptr};
}

template <const QelXsdAttributeUse* U>
constexpr QelXsdAttributeUse UseReference(const QelXsdAttributeUse* const* referenced) {
  return {QEL_XSDATTRIBUTEUSE_Reference, 0, 0, "", CreateUse<U>, DestroyNode, SetUse<U>, nullptr, referenced};
}

#define QEL_TEST_CELL(Type, name, target) const Type* const name = &target;

// Simple children used by several schemas.
extern const QelXsdParticle kA, kB, kAOptional, kBOptional, kTitle, kNote, kAnyMany;
const QelXsdElement kAElement = Element("a", &QelXsdTypeRef_QelInt);
const QelXsdElement kBElement = Element("b", &QelXsdTypeRef_QelString);
const QelXsdElement kTitleElement = Element("title", &QelXsdTypeRef_QelString);
const QelXsdElement kNoteElement = Element("note", &QelXsdTypeRef_QelString);
const QelXsdParticle kA = ElementParticle<&kA>(&kAElement, 1, 1);
const QelXsdParticle kB = ElementParticle<&kB>(&kBElement, 1, 1);
const QelXsdParticle kAOptional = ElementParticle<&kAOptional>(&kAElement, 0, 1);
const QelXsdParticle kBOptional = ElementParticle<&kBOptional>(&kBElement, 0, 1);
const QelXsdParticle kTitle = ElementParticle<&kTitle>(&kTitleElement, 1, 1);
const QelXsdParticle kNote = ElementParticle<&kNote>(&kNoteElement, 0, 1);
const QelXsdParticle kAnyMany = AnyParticle<&kAnyMany>(0, QEL_XSD_UNBOUNDED);

// A global attribute "key" that Item refers to.
const QelXsdAttribute kKeyAttribute = Attribute("key", &QelXsdTypeRef_QelString);
extern const QelXsdAttributeUse kKeyUse, kKeyReference;
const QelXsdAttributeUse kKeyUse = Use<&kKeyUse>(&kKeyAttribute);
QEL_TEST_CELL(QelXsdAttributeUse, kKeyUseCell, kKeyUse)
const QelXsdAttributeUse kKeyReference = UseReference<&kKeyReference>(&kKeyUseCell);

// Item: attributes key; text; choice(a, b) 0..1.
const QelXsdAttributeUse* const kItemUses[] = {&kKeyReference};
const QelXsdAttributeSet kItemAttributeSet = AttributeSet(kItemUses, 1);
QEL_TEST_CELL(QelXsdAttributeSet, kItemAttributeSetCell, kItemAttributeSet)
extern const QelXsdParticle kItemAttributes, kItemContent;
const QelXsdParticle kItemAttributes = AttributesParticle<&kItemAttributes>(&kItemAttributeSetCell);
const QelXsdParticle* const kItemMembers[] = {&kA, &kB};
extern const QelXsdModelGroup kItemGroup;
const QelXsdModelGroup kItemGroup = Group<&kItemGroup>(QEL_XSDCOMPOSITOR_Choice, kItemMembers, 2);
QEL_TEST_CELL(QelXsdModelGroup, kItemGroupCell, kItemGroup)
const QelXsdParticle kItemContent = GroupParticle<&kItemContent>(&kItemGroupCell, 0, 1);
extern const QelXsdType kItemType;
const QelXsdType kItemType = Complex<&kItemType>("Item", &kItemAttributes, &kItemContent, true);
const QelXsdTypeRef kItemTypeRef = ComplexRef(&kItemType);
const QelXsdElement kItemElement = Element("item", &kItemTypeRef);
extern const QelXsdParticle kItems;
const QelXsdParticle kItems = ElementParticle<&kItems>(&kItemElement, 0, QEL_XSD_UNBOUNDED);

// doc: attributes id, n, flag; sequence(title, item*, note?, any*).
const QelXsdAttribute kIdAttribute = Attribute("id", &QelXsdTypeRef_QelString);
const QelXsdAttribute kNAttribute = Attribute("n", &QelXsdTypeRef_QelInt);
const QelXsdAttribute kFlagAttribute = Attribute("flag", &QelXsdTypeRef_QelBool);
extern const QelXsdAttributeUse kIdUse, kNUse, kFlagUse;
const QelXsdAttributeUse kIdUse = Use<&kIdUse>(&kIdAttribute);
const QelXsdAttributeUse kNUse = Use<&kNUse>(&kNAttribute);
const QelXsdAttributeUse kFlagUse = Use<&kFlagUse>(&kFlagAttribute);
const QelXsdAttributeUse* const kDocUses[] = {&kIdUse, &kNUse, &kFlagUse};
const QelXsdAttributeSet kDocAttributeSet = AttributeSet(kDocUses, 3);
QEL_TEST_CELL(QelXsdAttributeSet, kDocAttributeSetCell, kDocAttributeSet)
extern const QelXsdParticle kDocAttributes, kDocContent, kDoc;
const QelXsdParticle kDocAttributes = AttributesParticle<&kDocAttributes>(&kDocAttributeSetCell);
const QelXsdParticle* const kDocMembers[] = {&kTitle, &kItems, &kNote, &kAnyMany};
extern const QelXsdModelGroup kDocGroup;
const QelXsdModelGroup kDocGroup = Group<&kDocGroup>(QEL_XSDCOMPOSITOR_Sequence, kDocMembers, 4);
QEL_TEST_CELL(QelXsdModelGroup, kDocGroupCell, kDocGroup)
const QelXsdParticle kDocContent = GroupParticle<&kDocContent>(&kDocGroupCell, 1, 1);
extern const QelXsdType kDocType;
const QelXsdType kDocType = Complex<&kDocType>("Doc", &kDocAttributes, &kDocContent);
const QelXsdTypeRef kDocTypeRef = ComplexRef(&kDocType);
const QelXsdElement kDocElement = Element("doc", &kDocTypeRef);
const QelXsdParticle kDoc = ElementParticle<&kDoc>(&kDocElement, 1, 1);

// Documents made of one content group.
#define QEL_TEST_DOCUMENT(Name, name, compositor, lenient, ...)                                        \
  const QelXsdParticle* const k##Name##Members[] = {__VA_ARGS__};                                      \
  extern const QelXsdModelGroup k##Name##Group;                                                        \
  const QelXsdModelGroup k##Name##Group = Group<&k##Name##Group>(                                      \
      compositor, k##Name##Members, sizeof k##Name##Members / sizeof k##Name##Members[0], 0, lenient); \
  QEL_TEST_CELL(QelXsdModelGroup, k##Name##GroupCell, k##Name##Group)                                  \
  extern const QelXsdParticle k##Name##Content, k##Name;                                               \
  const QelXsdParticle k##Name##Content = GroupParticle<&k##Name##Content>(&k##Name##GroupCell, 1, 1); \
  extern const QelXsdType k##Name##Type;                                                               \
  const QelXsdType k##Name##Type = Complex<&k##Name##Type>(#Name, nullptr, &k##Name##Content);         \
  const QelXsdTypeRef k##Name##TypeRef = ComplexRef(&k##Name##Type);                                   \
  const QelXsdElement k##Name##Element = Element(name, &k##Name##TypeRef);                             \
  const QelXsdParticle k##Name = ElementParticle<&k##Name>(&k##Name##Element, 1, 1);

const QelXsdElement kPElement = Element("p", &QelXsdTypeRef_QelString);
const QelXsdElement kQElement = Element("q", &QelXsdTypeRef_QelString);
extern const QelXsdParticle kP, kQ;
const QelXsdParticle kP = ElementParticle<&kP>(&kPElement, 2, 3);
const QelXsdParticle kQ = ElementParticle<&kQ>(&kQElement, 0, 1);

QEL_TEST_DOCUMENT(Pair, "pair", QEL_XSDCOMPOSITOR_Sequence, 0, &kA, &kB)
QEL_TEST_DOCUMENT(SeqOpt, "seqopt", QEL_XSDCOMPOSITOR_Sequence, 0, &kAOptional, &kB)
QEL_TEST_DOCUMENT(Multi, "multi", QEL_XSDCOMPOSITOR_Sequence, 0, &kP, &kQ)
QEL_TEST_DOCUMENT(All, "all", QEL_XSDCOMPOSITOR_All, 0, &kA, &kBOptional)
QEL_TEST_DOCUMENT(Lenient, "lenient", QEL_XSDCOMPOSITOR_Sequence, 1, &kA, &kB)
QEL_TEST_DOCUMENT(Kept, "kept", QEL_XSDCOMPOSITOR_Sequence, 0, &kAnyMany)

// raw: an element of the any type keeps its inner markup.
const QelXsdElement kRawElement = Element("raw", &QelXsdTypeRef_AnyType);
extern const QelXsdParticle kRaw;
const QelXsdParticle kRaw = ElementParticle<&kRaw>(&kRawElement, 1, 1);

// derived: Base (attributes base; sequence(x)), then sequence(y).
const QelXsdElement kXElement = Element("x", &QelXsdTypeRef_QelString);
const QelXsdElement kYElement = Element("y", &QelXsdTypeRef_QelString);
extern const QelXsdParticle kX, kY;
const QelXsdParticle kX = ElementParticle<&kX>(&kXElement, 1, 1);
const QelXsdParticle kY = ElementParticle<&kY>(&kYElement, 1, 1);
const QelXsdAttribute kBaseAttribute = Attribute("base", &QelXsdTypeRef_QelString);
extern const QelXsdAttributeUse kBaseUse;
const QelXsdAttributeUse kBaseUse = Use<&kBaseUse>(&kBaseAttribute);
const QelXsdAttributeUse* const kBaseUses[] = {&kBaseUse};
const QelXsdAttributeSet kBaseAttributeSet = AttributeSet(kBaseUses, 1);
QEL_TEST_CELL(QelXsdAttributeSet, kBaseAttributeSetCell, kBaseAttributeSet)
extern const QelXsdParticle kBaseAttributes, kBaseContent, kDerivedBase, kDerivedContent, kDerived;
const QelXsdParticle kBaseAttributes = AttributesParticle<&kBaseAttributes>(&kBaseAttributeSetCell);
const QelXsdParticle* const kBaseMembers[] = {&kX};
extern const QelXsdModelGroup kBaseGroup;
const QelXsdModelGroup kBaseGroup = Group<&kBaseGroup>(QEL_XSDCOMPOSITOR_Sequence, kBaseMembers, 1);
QEL_TEST_CELL(QelXsdModelGroup, kBaseGroupCell, kBaseGroup)
const QelXsdParticle kBaseContent = GroupParticle<&kBaseContent>(&kBaseGroupCell, 1, 1);
extern const QelXsdType kBaseType;
const QelXsdType kBaseType = Complex<&kBaseType>("Base", &kBaseAttributes, &kBaseContent);
const QelXsdTypeRef kBaseTypeRef = ComplexRef(&kBaseType);
QEL_TEST_CELL(QelXsdTypeRef, kBaseTypeRefCell, kBaseTypeRef)
const QelXsdParticle kDerivedBase = TypeParticle<&kDerivedBase>(&kBaseTypeRefCell);
const QelXsdParticle* const kDerivedMembers[] = {&kY};
extern const QelXsdModelGroup kDerivedGroup;
const QelXsdModelGroup kDerivedGroup = Group<&kDerivedGroup>(QEL_XSDCOMPOSITOR_Sequence, kDerivedMembers, 1);
QEL_TEST_CELL(QelXsdModelGroup, kDerivedGroupCell, kDerivedGroup)
const QelXsdParticle kDerivedContent = GroupParticle<&kDerivedContent>(&kDerivedGroupCell, 1, 1);
extern const QelXsdType kDerivedType;
const QelXsdType kDerivedType = Complex<&kDerivedType>("Derived", nullptr, &kDerivedContent, false, &kDerivedBase);
const QelXsdTypeRef kDerivedTypeRef = ComplexRef(&kDerivedType);
const QelXsdElement kDerivedElement = Element("derived", &kDerivedTypeRef);
const QelXsdParticle kDerived = ElementParticle<&kDerived>(&kDerivedElement, 1, 1);

// values: typed attributes and children.
const QelXsdAttribute kIAttribute = Attribute("i", &QelXsdTypeRef_QelInt);
const QelXsdAttribute kU8Attribute = Attribute("u8", &QelXsdTypeRef_QelUint8);
extern const QelXsdAttributeUse kIUse, kU8Use;
const QelXsdAttributeUse kIUse = Use<&kIUse>(&kIAttribute);
const QelXsdAttributeUse kU8Use = Use<&kU8Use>(&kU8Attribute);
const QelXsdAttributeUse* const kValuesUses[] = {&kIUse, &kU8Use};
const QelXsdAttributeSet kValuesAttributeSet = AttributeSet(kValuesUses, 2);
QEL_TEST_CELL(QelXsdAttributeSet, kValuesAttributeSetCell, kValuesAttributeSet)
const QelXsdElement kIElement = Element("i", &QelXsdTypeRef_QelInt);
const QelXsdElement kUElement = Element("u", &QelXsdTypeRef_QelUint);
const QelXsdElement kBoolElement = Element("b", &QelXsdTypeRef_QelBool);
const QelXsdElement kFElement = Element("f", &QelXsdTypeRef_QelFloat64);
const QelXsdElement kBinElement = Element("bin", &QelXsdTypeRef_QelDataBuffer);
extern const QelXsdParticle kValuesAttributes, kI, kU, kBool, kF, kBin, kValuesContent, kValues;
const QelXsdParticle kValuesAttributes = AttributesParticle<&kValuesAttributes>(&kValuesAttributeSetCell);
const QelXsdParticle kI = ElementParticle<&kI>(&kIElement, 0, 1);
const QelXsdParticle kU = ElementParticle<&kU>(&kUElement, 0, 1);
const QelXsdParticle kBool = ElementParticle<&kBool>(&kBoolElement, 0, 1);
const QelXsdParticle kF = ElementParticle<&kF>(&kFElement, 0, 1);
const QelXsdParticle kBin = ElementParticle<&kBin>(&kBinElement, 0, 1);
const QelXsdParticle* const kValuesMembers[] = {&kI, &kU, &kBool, &kF, &kBin};
extern const QelXsdModelGroup kValuesGroup;
const QelXsdModelGroup kValuesGroup = Group<&kValuesGroup>(QEL_XSDCOMPOSITOR_Sequence, kValuesMembers, 5);
QEL_TEST_CELL(QelXsdModelGroup, kValuesGroupCell, kValuesGroup)
const QelXsdParticle kValuesContent = GroupParticle<&kValuesContent>(&kValuesGroupCell, 0, 1);
extern const QelXsdType kValuesType;
const QelXsdType kValuesType = Complex<&kValuesType>("Values", &kValuesAttributes, &kValuesContent);
const QelXsdTypeRef kValuesTypeRef = ComplexRef(&kValuesType);
const QelXsdElement kValuesElement = Element("values", &kValuesTypeRef);
const QelXsdParticle kValues = ElementParticle<&kValues>(&kValuesElement, 1, 1);

// nested: an element whose content is itself, optionally.
extern const QelXsdParticle kNested, kNestedChild, kNestedContent;
extern const QelXsdType kNestedType;
const QelXsdTypeRef kNestedTypeRef = ComplexRef(&kNestedType);
const QelXsdElement kNestedElement = Element("nested", &kNestedTypeRef);
const QelXsdParticle kNestedChild = ElementParticle<&kNestedChild>(&kNestedElement, 0, 1);
const QelXsdParticle* const kNestedMembers[] = {&kNestedChild};
extern const QelXsdModelGroup kNestedGroup;
const QelXsdModelGroup kNestedGroup = Group<&kNestedGroup>(QEL_XSDCOMPOSITOR_Sequence, kNestedMembers, 1);
QEL_TEST_CELL(QelXsdModelGroup, kNestedGroupCell, kNestedGroup)
const QelXsdParticle kNestedContent = GroupParticle<&kNestedContent>(&kNestedGroupCell, 0, 1);
const QelXsdType kNestedType = Complex<&kNestedType>("Nested", nullptr, &kNestedContent);
const QelXsdParticle kNested = ElementParticle<&kNested>(&kNestedElement, 1, 1);

// stream: qualified elements in two namespaces, streamed stanzas.
const QelXsdAttribute kToAttribute = Attribute("to", &QelXsdTypeRef_QelString);
const QelXsdAttribute kVersionAttribute = Attribute("version", &QelXsdTypeRef_QelString);
const QelXsdAttribute kTypeAttribute = Attribute("type", &QelXsdTypeRef_QelString);
const QelXsdAttribute kFromAttribute = Attribute("from", &QelXsdTypeRef_QelString);
extern const QelXsdAttributeUse kToUse, kVersionUse, kTypeUse, kStanzaIdUse, kFromUse;
const QelXsdAttributeUse kFromUse = Use<&kFromUse>(&kFromAttribute);
const QelXsdAttributeUse kToUse = Use<&kToUse>(&kToAttribute);
const QelXsdAttributeUse kVersionUse = Use<&kVersionUse>(&kVersionAttribute);
const QelXsdAttributeUse kTypeUse = Use<&kTypeUse>(&kTypeAttribute);
const QelXsdAttributeUse kStanzaIdUse = Use<&kStanzaIdUse>(&kIdAttribute);
const QelXsdAttributeUse* const kStreamUses[] = {&kToUse, &kVersionUse};
const QelXsdAttributeUse* const kMessageUses[] = {&kTypeUse, &kToUse, &kFromUse, &kStanzaIdUse};
const QelXsdAttributeUse* const kIqUses[] = {&kTypeUse, &kStanzaIdUse, &kToUse, &kFromUse};
const QelXsdAttributeSet kStreamAttributeSet = AttributeSet(kStreamUses, 2);
const QelXsdAttributeSet kMessageAttributeSet = AttributeSet(kMessageUses, 4);
const QelXsdAttributeSet kIqAttributeSet = AttributeSet(kIqUses, 4);
QEL_TEST_CELL(QelXsdAttributeSet, kStreamAttributeSetCell, kStreamAttributeSet)
QEL_TEST_CELL(QelXsdAttributeSet, kMessageAttributeSetCell, kMessageAttributeSet)
QEL_TEST_CELL(QelXsdAttributeSet, kIqAttributeSetCell, kIqAttributeSet)
extern const QelXsdParticle kStreamAttributes, kMessageAttributes, kIqAttributes;
const QelXsdParticle kStreamAttributes = AttributesParticle<&kStreamAttributes>(&kStreamAttributeSetCell);
const QelXsdParticle kMessageAttributes = AttributesParticle<&kMessageAttributes>(&kMessageAttributeSetCell);
const QelXsdParticle kIqAttributes = AttributesParticle<&kIqAttributes>(&kIqAttributeSetCell);

const QelXsdElement kBodyElement = Element("body", &QelXsdTypeRef_QelString, 1, kClientNs);
extern const QelXsdParticle kBody, kMessageContent, kMessage;
const QelXsdParticle kBody = ElementParticle<&kBody>(&kBodyElement, 0, 1, kClientNs);
const QelXsdParticle* const kMessageMembers[] = {&kBody};
extern const QelXsdModelGroup kMessageGroup;
const QelXsdModelGroup kMessageGroup = Group<&kMessageGroup>(QEL_XSDCOMPOSITOR_Sequence, kMessageMembers, 1);
QEL_TEST_CELL(QelXsdModelGroup, kMessageGroupCell, kMessageGroup)
const QelXsdParticle kMessageContent = GroupParticle<&kMessageContent>(&kMessageGroupCell, 0, 1);
extern const QelXsdType kMessageType;
const QelXsdType kMessageType = Complex<&kMessageType>("Message", &kMessageAttributes, &kMessageContent);
const QelXsdTypeRef kMessageTypeRef = ComplexRef(&kMessageType);
const QelXsdElement kMessageElement = Element("message", &kMessageTypeRef, 1, kClientNs);
const QelXsdParticle kMessage = ElementParticle<&kMessage>(&kMessageElement, 1, 1, kClientNs);
QEL_TEST_CELL(QelXsdParticle, kMessageCell, kMessage)

const QelXsdParticle* const kQueryMembers[] = {&kAnyMany};
extern const QelXsdModelGroup kQueryGroup;
const QelXsdModelGroup kQueryGroup = Group<&kQueryGroup>(QEL_XSDCOMPOSITOR_Sequence, kQueryMembers, 1);
QEL_TEST_CELL(QelXsdModelGroup, kQueryGroupCell, kQueryGroup)
extern const QelXsdParticle kQueryContent, kQuery, kIqContent, kIq;
const QelXsdParticle kQueryContent = GroupParticle<&kQueryContent>(&kQueryGroupCell, 0, 1);
extern const QelXsdType kQueryType;
const QelXsdType kQueryType = Complex<&kQueryType>("Query", nullptr, &kQueryContent);
const QelXsdTypeRef kQueryTypeRef = ComplexRef(&kQueryType);
const QelXsdElement kQueryElement = Element("query", &kQueryTypeRef);
const QelXsdParticle kQuery = ElementParticle<&kQuery>(&kQueryElement, 0, 1);
const QelXsdParticle* const kIqMembers[] = {&kQuery};
extern const QelXsdModelGroup kIqGroup;
const QelXsdModelGroup kIqGroup = Group<&kIqGroup>(QEL_XSDCOMPOSITOR_Sequence, kIqMembers, 1);
QEL_TEST_CELL(QelXsdModelGroup, kIqGroupCell, kIqGroup)
const QelXsdParticle kIqContent = GroupParticle<&kIqContent>(&kIqGroupCell, 0, 1);
extern const QelXsdType kIqType;
const QelXsdType kIqType = Complex<&kIqType>("Iq", &kIqAttributes, &kIqContent);
const QelXsdTypeRef kIqTypeRef = ComplexRef(&kIqType);
const QelXsdElement kIqElement = Element("iq", &kIqTypeRef, 1, kClientNs);
const QelXsdParticle kIq = ElementParticle<&kIq>(&kIqElement, 1, 1, kClientNs);
QEL_TEST_CELL(QelXsdParticle, kIqCell, kIq)

extern const QelXsdParticle kMessageReference, kIqReference, kStanzas, kStream;
template <const QelXsdParticle* P>
constexpr QelXsdParticle StreamedReference(const QelXsdParticle* const* referenced) {
  QelXsdParticle particle = Particle<P>(QEL_XSDPARTICLE_Reference, 1, 1, kClientNs, 1);
  particle.referencedParticle = referenced;
  return particle;
}
const QelXsdParticle kMessageReference = StreamedReference<&kMessageReference>(&kMessageCell);
const QelXsdParticle kIqReference = StreamedReference<&kIqReference>(&kIqCell);
const QelXsdParticle* const kStanzaMembers[] = {&kMessageReference, &kIqReference};
extern const QelXsdModelGroup kStanzaGroup;
const QelXsdModelGroup kStanzaGroup = Group<&kStanzaGroup>(QEL_XSDCOMPOSITOR_Choice, kStanzaMembers, 2, 1);
QEL_TEST_CELL(QelXsdModelGroup, kStanzaGroupCell, kStanzaGroup)
const QelXsdParticle kStanzas = GroupParticle<&kStanzas>(&kStanzaGroupCell, 0, QEL_XSD_UNBOUNDED);
extern const QelXsdType kStreamType;
const QelXsdType kStreamType = Complex<&kStreamType>("Stream", &kStreamAttributes, &kStanzas);
const QelXsdTypeRef kStreamTypeRef = ComplexRef(&kStreamType);
const QelXsdElement kStreamElement = Element("stream", &kStreamTypeRef, 1, kStreamNs);
const QelXsdParticle kStream = ElementParticle<&kStream>(&kStreamElement, 1, 1, kStreamNs);

}  // namespace binding

const QelXsdParticle* const kTestDocRoot = &binding::kDoc;
const QelXsdParticle* const kTestPairRoot = &binding::kPair;
const QelXsdParticle* const kTestSeqOptRoot = &binding::kSeqOpt;
const QelXsdParticle* const kTestMultiRoot = &binding::kMulti;
const QelXsdParticle* const kTestAllRoot = &binding::kAll;
const QelXsdParticle* const kTestLenientRoot = &binding::kLenient;
const QelXsdParticle* const kTestKeptRoot = &binding::kKept;
const QelXsdParticle* const kTestRawRoot = &binding::kRaw;
const QelXsdParticle* const kTestDerivedRoot = &binding::kDerived;
const QelXsdParticle* const kTestValuesRoot = &binding::kValues;
const QelXsdParticle* const kTestNestedRoot = &binding::kNested;
const QelXsdParticle* const kTestStreamRoot = &binding::kStream;

void SetTestBindingTrace(std::vector<std::string>* events) { trace = events; }

void SetTestBindingRendering(bool on) { rendering = on; }

void SetTestBindingRefusal(const char* holderLabel) { refusedHolder = holderLabel != nullptr ? holderLabel : ""; }

std::string RenderTestValue(const void* value) { return Render(static_cast<const Node*>(value)); }

}  // namespace qel::test

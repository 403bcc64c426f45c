// The conformance test every generated binding runs: it walks every record
// of the binding's tables, fills each member with generated samples and
// checks what every binding must do alike (allocator balance, copy on write,
// clone independence, refused allocations, a fixed point of writing and
// reading in long and short element forms, a sound descriptor graph).
// Hand-written tests of a binding cover only its quirks.
#include "Xml/Tests/QelXsdGenConformance.h"

#include "Support/QelTestAllocators.h"
#include "Xml/QelXsdGen.h"
#include "Xml/QelXsdSimpleTypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>

namespace {

using qel::test::CountingAllocator;
using qel::test::ForEachRefusal;
using qel::test::RefusingAllocator;

const QelXsdGenBinding& Binding() { return *qel::test::kConformanceBinding; }

// Records nest at most this deep in samples; recursive types stop there.
constexpr int kDepth = 3;

std::string Written(const std::function<bool(QelString*)>& write, QelAllocator* allocator, bool* ok = nullptr) {
  QelString output;
  QelStringConstructDefault(&output, allocator);
  const bool written = write(&output);
  if (ok != nullptr) *ok = written;
  std::string text(QelStringCStr(&output), output.length);
  QelStringDestruct(&output);
  return text;
}

// ------------------------------------------------------------------ samples

// `rawAttributes`: whether raw attribute text gets a sample. A type with a
// complex base writes its own raw attribute text and its base's on one
// element under one name, so only the base's has one there.
bool Fill(QelXsdHandle* x, const QelXsdGenRecord* model, int variant, int depth, bool rawAttributes = true);

bool MakeFilled(QelXsdHandle* x, const QelXsdGenRecord* model, int variant, int depth, QelAllocator* allocator,
                bool rawAttributes = true) {
  if (QelXsdGenConstruct(x, model, allocator) == nullptr) return false;
  return Fill(x, model, variant, depth, rawAttributes);
}

// How many times a member element occurs in samples: two, within the
// schema's bounds. At the depth limit only required members are filled, with
// as few occurrences as the schema allows, so that every sample document
// satisfies the schema (the generator refuses cycles of required members).
struct SampleOccurs {
  QelUint count;
  bool required;
};

SampleOccurs OccursOf(const QelXsdGenMember* member, const QelXsdGenRecord* model, int depth) {
  QelUint low = 0;
  QelUint high = 2;
  const bool choice = model->shape == QEL_XSDGEN_ChoiceRecord;
  // Elements and a type's parts are delivered through particles that bound them.
  const bool counted = member->role == QEL_XSDGEN_Element || member->role == QEL_XSDGEN_Part;
  if (counted && member->source != nullptr && !choice) {
    const auto* particle = static_cast<const QelXsdParticle*>(member->source);
    low = particle->minOccurs;
    high = std::min(high, particle->maxOccurs);
  }
  // A type's parts and nested groups are required unless a presence bit marks them.
  const bool part = member->role == QEL_XSDGEN_Part || member->role == QEL_XSDGEN_Group;
  const bool required = !choice && member->presenceBit == 0 && (part || low > 0);
  return {depth == 0 ? low : std::max(low, high), required};
}

// A sample number moved into the member's bounds, where the reader holds it
// to some.
QelInt64 WithinRange(const QelXsdGenMember* member, QelInt64 value) {
  if (member->range == nullptr) return value;
  const QelInt64 span = member->range->high - member->range->low + 1;
  return member->range->low + ((value - member->range->low) % span + span) % span;
}

// A text that needs escaping in elements and attributes alike.
std::string SampleText(const QelXsdGenMember* member, int variant) {
  return std::string(member->name) + "<&\"'" + std::to_string(variant);
}

// Sets one member to a sample; false when memory ran out.
bool SetSample(QelXsdHandle* x, const QelXsdGenRecord* model, QelUint index, int variant, int depth,
               bool rawAttributes = true) {
  const QelXsdGenMember* member = &model->members[index];
  QelAllocator* allocator = QelXsdGenGetAllocator(x, model);
  const auto* target = static_cast<const QelXsdGenRecord*>(member->target);
  auto set = [&](const void* value) { return QelXsdGenSet(x, model, index, value, QEL_XSDGEN_Value) != nullptr; };
  switch (member->kind) {
    case QEL_XSDGEN_String: {
      const std::string text = SampleText(member, variant);
      return QelXsdGenSet(x, model, index, text.c_str(), QEL_XSDGEN_CStr) != nullptr;
    }
    case QEL_XSDGEN_RawString: {
      // Kept markup in elements and choices; plain text where it is an attribute.
      if (member->role == QEL_XSDGEN_Attribute && !rawAttributes) return true;
      const char* text = member->role == QEL_XSDGEN_Attribute ? "raw" : "<xsdgenKept a=\"1\">t&amp;u</xsdgenKept>";
      return QelXsdGenSet(x, model, index, text, QEL_XSDGEN_CStr) != nullptr;
    }
    case QEL_XSDGEN_StringVector:
    case QEL_XSDGEN_RawStringVector: {
      const bool raw = member->kind == QEL_XSDGEN_RawStringVector;
      QelVector_QelString strings;
      QelVector_QelStringConstructDefault(&strings, allocator);
      bool ok = true;
      for (int i = 0; i < 2 && ok; ++i) {
        const std::string text = raw ? "<xsdgenKept xmlns=\"urn:xsdgen:kept\">" + std::to_string(i) + "</xsdgenKept>"
                                     : SampleText(member, variant + i);
        ok = QelVector_QelStringAppendCStr(&strings, text.c_str(), false);
      }
      ok = ok && set(&strings);
      QelVector_QelStringDestruct(&strings);
      return ok;
    }
    case QEL_XSDGEN_UintVector: {
      QelVector_QelUint numbers;
      QelVector_QelUintConstructDefault(&numbers, allocator);
      bool ok = true;
      const QelUint count = OccursOf(member, model, 1).count;
      for (QelUint i = 0; i < count && ok; ++i) {
        const auto value = static_cast<QelUint>(WithinRange(member, 4000000000ll + variant + i));
        ok = QelVector_QelUintPushBack(&numbers, &value);
      }
      ok = ok && set(&numbers);
      QelVector_QelUintDestruct(&numbers);
      return ok;
    }
    case QEL_XSDGEN_Enum: {
      const auto* enumeration = static_cast<const QelXsdGenEnum*>(member->target);
      const QelUint value = static_cast<QelUint>(variant) % enumeration->count;
      return set(&value);
    }
    case QEL_XSDGEN_Bool: {
      const QelBool value = variant % 2 == 0;
      return set(&value);
    }
    case QEL_XSDGEN_Float32: {
      const QelFloat32 value = 1.5f + static_cast<QelFloat32>(variant);
      return set(&value);
    }
    case QEL_XSDGEN_Float64: {
      const QelFloat64 value = -2.25 - variant;
      return set(&value);
    }
    case QEL_XSDGEN_Handle: {
      // A choice's member is the one Fill chose: left out, the choice would
      // hold no value, which a required choice cannot be read back as.
      const bool chosen = model->shape == QEL_XSDGEN_ChoiceRecord;
      if (depth == 0 && !chosen && !OccursOf(member, model, depth).required) return true;
      QelXsdHandle nested;
      const bool ok =
          MakeFilled(&nested, target, variant + 1, std::max(depth - 1, 0), allocator, rawAttributes) && set(&nested);
      QelXsdHandleRelease(&nested);
      return ok;
    }
    case QEL_XSDGEN_HandleVector: {
      const SampleOccurs occurs = OccursOf(member, model, depth);
      if (depth == 0 && !occurs.required) return true;
      QelXsdHandleVector vector;
      QelXsdHandleVectorConstructDefault(&vector, allocator);
      bool ok = true;
      for (QelUint i = 0; i < occurs.count && ok; ++i) {
        QelXsdHandle element;
        ok = MakeFilled(&element, target, variant + static_cast<int>(i), std::max(depth - 1, 0), allocator) &&
             QelXsdHandleVectorPushBack(&vector, &element);
        QelXsdHandleRelease(&element);
      }
      ok = ok && set(&vector);
      QelXsdHandleVectorDestruct(&vector);
      return ok;
    }
    default: {
      // Integers of every width: a small value each type holds.
      const auto value = static_cast<QelUint64>(WithinRange(member, 40 + variant));
      return set(&value);
    }
  }
}

bool HasComplexBase(const QelXsdGenRecord* model) {
  for (QelUint i = 0; i < model->memberCount; ++i) {
    const QelXsdGenMember* member = &model->members[i];
    if (member->role == QEL_XSDGEN_Part && member->target != nullptr &&
        static_cast<const QelXsdGenRecord*>(member->target)->shape == QEL_XSDGEN_TypeRecord) {
      return true;
    }
  }
  return false;
}

bool Fill(QelXsdHandle* x, const QelXsdGenRecord* model, int variant, int depth, bool rawAttributes) {
  if (model->shape == QEL_XSDGEN_ChoiceRecord) {
    if (model->memberCount == 0) return true;
    // At the depth limit a member that needs no record of its own, where
    // there is one, else the first member, so that the choice still holds a
    // value (schemas put their leaf first, as a recursive expression's field).
    QelUint index = depth == 0 ? 0 : static_cast<QelUint>(variant) % model->memberCount;
    for (QelUint i = 0; depth == 0 && i < model->memberCount; ++i) {
      const QelUint8 kind = model->members[i].kind;
      if (kind != QEL_XSDGEN_Handle && kind != QEL_XSDGEN_HandleVector) {
        index = i;
        break;
      }
    }
    return SetSample(x, model, index, variant, depth);
  }
  const bool based = HasComplexBase(model);
  for (QelUint i = 0; i < model->memberCount; ++i) {
    const bool ownAttributes =
        model->members[i].role == QEL_XSDGEN_Part &&
        static_cast<const QelXsdGenRecord*>(model->members[i].target)->shape == QEL_XSDGEN_AttributeRecord;
    if (!SetSample(x, model, i, variant, depth, rawAttributes && !(based && ownAttributes))) return false;
  }
  return true;
}

// ------------------------------------------------------------------ walks

// No record of one tree is a record of the other.
void ExpectNothingShared(const QelXsdHandle* a, const QelXsdHandle* b, const QelXsdGenRecord* model) {
  if (a->object == nullptr) return;
  ASSERT_NE(a->object, b->object) << model->name;
  for (QelUint i = 0; i < model->memberCount; ++i) {
    const QelXsdGenMember* member = &model->members[i];
    const void* left = QelXsdGenGet(a, model, i);
    const void* right = QelXsdGenGet(b, model, i);
    ASSERT_EQ(left == nullptr, right == nullptr) << model->name << "." << member->name;
    if (left == nullptr) continue;
    const auto* target = static_cast<const QelXsdGenRecord*>(member->target);
    if (member->kind == QEL_XSDGEN_Handle) {
      ExpectNothingShared(static_cast<const QelXsdHandle*>(left), static_cast<const QelXsdHandle*>(right), target);
    } else if (member->kind == QEL_XSDGEN_HandleVector) {
      const auto* l = static_cast<const QelXsdHandleVector*>(left);
      const auto* r = static_cast<const QelXsdHandleVector*>(right);
      ASSERT_EQ(QelXsdHandleVectorSize(l), QelXsdHandleVectorSize(r));
      for (QelSizeT k = 0; k < QelXsdHandleVectorSize(l); ++k) ExpectNothingShared(&l->begin[k], &r->begin[k], target);
    }
  }
}

std::string Serialized(const QelXsdHandle* x, const QelXsdGenRecord* model, QelAllocator* allocator) {
  return Written([&](QelString* o) { return QelXsdGenSerialize(x, model, "r", "", "", "", 0, o); }, allocator);
}

template <class Test>
void ForEveryRecord(Test test) {
  for (QelUint i = 0; i < Binding().recordCount; ++i) {
    const QelXsdGenRecord* model = Binding().records[i];
    SCOPED_TRACE(model->name);
    test(model);
  }
}

// A binding declares something: records, enumerations, or global elements
// (a set of elements may declare only those, with another binding's types).
TEST(XsdGenConformance, BindingHasRecords) {
  EXPECT_GT(Binding().recordCount + Binding().enumCount + Binding().simpleElementCount + Binding().elementCount, 0u)
      << Binding().name;
}

TEST(XsdGenConformance, FilledRecordsGiveBackEveryBlock) {
  ForEveryRecord([](const QelXsdGenRecord* model) {
    CountingAllocator allocator;
    QelXsdHandle x;
    ASSERT_TRUE(MakeFilled(&x, model, 0, kDepth, allocator));
    EXPECT_TRUE(QelXsdHandleIsUnique(&x));
    EXPECT_EQ(QelXsdGenGetAllocator(&x, model), allocator.get());
    QelXsdHandleRelease(&x);
    allocator.ExpectNoLeaks();
  });
}

TEST(XsdGenConformance, SettersOnASharedRecordLeaveTheOtherHolderAlone) {
  ForEveryRecord([](const QelXsdGenRecord* model) {
    CountingAllocator allocator;
    QelXsdHandle a;
    QelXsdHandle b;
    ASSERT_TRUE(MakeFilled(&a, model, 0, kDepth, allocator));
    const std::string before = Serialized(&a, model, allocator);
    QelXsdHandleConstructCopy(&b, &a);
    EXPECT_TRUE(QelXsdHandleEqual(&a, &b));
    ASSERT_TRUE(Fill(&b, model, 1, kDepth));
    EXPECT_EQ(Serialized(&a, model, allocator), before);
    if (model->memberCount > 0) {
      EXPECT_FALSE(QelXsdHandleEqual(&a, &b));
    }
    // A unique record is neither copied nor moved. A record without members
    // (an empty element's) stays shared through the setters, so the other
    // holder lets it go first.
    QelXsdHandleRelease(&a);
    void* record = b.object;
    const std::size_t allocations = allocator.allocations();
    EXPECT_TRUE(QelXsdGenMakeUnique(&b, model));
    EXPECT_EQ(b.object, record);
    EXPECT_EQ(allocator.allocations(), allocations);
    QelXsdHandleRelease(&b);
  });
}

TEST(XsdGenConformance, ClonesShareNoRecordAndWriteTheSame) {
  ForEveryRecord([](const QelXsdGenRecord* model) {
    CountingAllocator allocator;
    QelXsdHandle a;
    QelXsdHandle c;
    ASSERT_TRUE(MakeFilled(&a, model, 2, kDepth, allocator));
    ASSERT_NE(QelXsdGenClone(&c, &a, model), nullptr);
    ExpectNothingShared(&a, &c, model);
    EXPECT_EQ(Serialized(&c, model, allocator), Serialized(&a, model, allocator));
    QelXsdHandleRelease(&a);
    QelXsdHandleRelease(&c);
  });
}

TEST(XsdGenConformance, RefusedAllocationsLeakNothing) {
  ForEveryRecord([](const QelXsdGenRecord* model) {
    ForEachRefusal([&](RefusingAllocator& allocator) {
      QelXsdHandle a;
      if (!MakeFilled(&a, model, 1, 2, allocator)) {
        if (a.ref != nullptr) QelXsdHandleRelease(&a);
        return;
      }
      QelXsdHandle c;
      if (QelXsdGenClone(&c, &a, model) != nullptr) {
        // Shared, then written to: copy on write under refusals.
        QelXsdHandle b;
        QelXsdHandleConstructCopy(&b, &a);
        Fill(&b, model, 3, 1);
        QelXsdHandleRelease(&b);
        QelXsdHandleRelease(&c);
      }
      QelXsdHandleRelease(&a);
    });
  });
}

// ------------------------------------------------------------------ documents

TEST(XsdGenConformance, WritingAndReadingReachAFixedPoint) {
  for (QelUint i = 0; i < Binding().elementCount; ++i) {
    const QelXsdGenElement* element = Binding().elements[i];
    for (int variant = 0; variant < 3; ++variant) {
      for (QelUint flags : {0u, 1u}) {
        SCOPED_TRACE(std::string(element->name) + " variant " + std::to_string(variant) + " flags " +
                     std::to_string(flags));
        CountingAllocator allocator;
        QelXsdHandle x;
        ASSERT_TRUE(MakeFilled(&x, element->type, variant, kDepth, allocator));
        auto encode = [&](const QelXsdHandle* h) {
          bool ok = false;
          std::string text =
              Written([&](QelString* o) { return QelXsdGenEncodeRoot(h, element, flags, o); }, allocator, &ok);
          EXPECT_TRUE(ok);
          return text;
        };
        const std::string first = encode(&x);
        QelXsdHandle* read = QelXsdGenConstructFromXml(element, first.data(), first.size(), 0, allocator);
        ASSERT_NE(read, nullptr) << first;
        const std::string second = encode(read);
        QelXsdHandle* again = QelXsdGenConstructFromXml(element, second.data(), second.size(), 0, allocator);
        ASSERT_NE(again, nullptr) << second;
        EXPECT_EQ(encode(again), second);
        QelXsdGenDelete(read, element->type);
        QelXsdGenDelete(again, element->type);
        QelXsdHandleRelease(&x);
      }
    }
  }
}

TEST(XsdGenConformance, ReadingUnderRefusalsLeaksNothing) {
  for (QelUint i = 0; i < Binding().elementCount; ++i) {
    const QelXsdGenElement* element = Binding().elements[i];
    SCOPED_TRACE(element->name);
    std::string text;
    {
      CountingAllocator allocator;
      QelXsdHandle x;
      ASSERT_TRUE(MakeFilled(&x, element->type, 0, 2, allocator));
      text = Written([&](QelString* o) { return QelXsdGenEncodeRoot(&x, element, 0, o); }, allocator);
      QelXsdHandleRelease(&x);
    }
    ForEachRefusal([&](RefusingAllocator& allocator) {
      QelXsdHandle* read = QelXsdGenConstructFromXml(element, text.data(), text.size(), 0, allocator);
      if (read != nullptr) QelXsdGenDelete(read, element->type);
    });
  }
}

// ------------------------------------------------------------------ descriptors

// Walks the descriptor graph from the document elements, checking each
// record once.
class GraphCheck {
 public:
  std::set<const void*> seen;

  void Particle(const QelXsdParticle* p) {
    if (!seen.insert(p).second) return;
    ASSERT_NE(p->create, nullptr);
    ASSERT_NE(p->destroy, nullptr);
    ASSERT_NE(p->set, nullptr);
    ASSERT_LE(p->minOccurs, p->maxOccurs);
    const void* targets[] = {p->element, p->referencedParticle, p->attributeSet, p->type,
                             p->group,   p->groupReference,     p->wildcardType};
    int set = 0;
    for (const void* target : targets) set += target != nullptr;
    ASSERT_EQ(set, 1) << "particle of kind " << p->kind;
    switch (p->kind) {
      case QEL_XSDPARTICLE_Element: Element(p->element); break;
      case QEL_XSDPARTICLE_Reference: Particle(*p->referencedParticle); break;
      case QEL_XSDPARTICLE_Attributes: AttributeSet(*p->attributeSet); break;
      case QEL_XSDPARTICLE_Type: TypeRef(*p->type); break;
      case QEL_XSDPARTICLE_Group: Group(*p->group); break;
      case QEL_XSDPARTICLE_GroupReference: Group(*p->groupReference); break;
      case QEL_XSDPARTICLE_Any: EXPECT_EQ(*p->wildcardType, &QelXsdTypeRef_AnyType); break;
      default: FAIL() << "particle kind " << p->kind;
    }
  }

  void Element(const QelXsdElement* e) {
    EXPECT_EQ(e->hash, QelXsdNameHashCStr(e->name)) << e->name;
    EXPECT_EQ(e->aliasHash, e->shortAlias[0] != '\0' ? QelXsdNameHashCStr(e->shortAlias) : 0u) << e->name;
    TypeRef(e->type);
  }

  void TypeRef(const QelXsdTypeRef* ref) {
    ASSERT_EQ(ref->kind == QEL_XSDTYPEREF_Complex, ref->complexType != nullptr);
    ASSERT_EQ(ref->kind == QEL_XSDTYPEREF_Simple, ref->simpleType != nullptr);
    const QelXsdType* type = ref->kind == QEL_XSDTYPEREF_Complex ? ref->complexType : ref->simpleType;
    if (!seen.insert(type).second) return;
    ASSERT_NE(type->create, nullptr);
    ASSERT_NE(type->destroy, nullptr);
    if (ref->kind == QEL_XSDTYPEREF_Simple) {
      ASSERT_NE(type->facet, nullptr);
      EXPECT_NE(type->facet->validate, nullptr);
      EXPECT_NE(type->facet->convert, nullptr);
      return;
    }
    ASSERT_NE(type->setMember, nullptr);
    if (type->attributeParticle != nullptr) {
      EXPECT_EQ(type->attributeParticle->kind, QEL_XSDPARTICLE_Attributes);
      Particle(type->attributeParticle);
    }
    if (type->baseParticle != nullptr) {
      EXPECT_EQ(type->baseParticle->kind, QEL_XSDPARTICLE_Type);
      Particle(type->baseParticle);
    }
    if (type->contentParticle != nullptr) Particle(type->contentParticle);
  }

  void Group(const QelXsdModelGroup* g) {
    if (!seen.insert(g).second) return;
    ASSERT_NE(g->create, nullptr);
    ASSERT_NE(g->set, nullptr);
    EXPECT_LE(g->compositor, QEL_XSDCOMPOSITOR_All);
    for (QelUint i = 0; i < g->count; ++i) Particle(g->members[i]);
  }

  void AttributeSet(const QelXsdAttributeSet* s) {
    if (!seen.insert(s).second) return;
    ASSERT_NE(s->create, nullptr);
    ASSERT_NE(s->set, nullptr);
    for (QelUint i = 0; i < s->count; ++i) Use(s->uses[i]);
  }

  void Use(const QelXsdAttributeUse* u) {
    if (!seen.insert(u).second) return;
    ASSERT_NE(u->create, nullptr);
    ASSERT_NE(u->set, nullptr);
    if (u->kind == QEL_XSDATTRIBUTEUSE_Reference) {
      ASSERT_EQ(u->declaration, nullptr);
      Use(*u->referencedUse);
      return;
    }
    ASSERT_NE(u->declaration, nullptr);
    EXPECT_EQ(u->declaration->hash, QelXsdNameHashCStr(u->declaration->name));
    TypeRef(u->declaration->type);
  }
};

bool IsRawAttributeText(const QelXsdGenMember* member) {
  return member->role == QEL_XSDGEN_Attribute && member->kind == QEL_XSDGEN_RawString;
}

// The records an element's objects can hold.
void CollectRecords(const QelXsdGenRecord* model, std::set<const QelXsdGenRecord*>* records) {
  if (!records->insert(model).second) return;
  for (QelUint i = 0; i < model->memberCount; ++i) {
    const QelXsdGenMember* member = &model->members[i];
    if (member->kind == QEL_XSDGEN_Handle || member->kind == QEL_XSDGEN_HandleVector) {
      CollectRecords(static_cast<const QelXsdGenRecord*>(member->target), records);
    }
  }
}

TEST(XsdGenConformance, DescriptorGraphIsSoundAndDeliversEveryMember) {
  for (QelUint i = 0; i < Binding().elementCount; ++i) {
    const QelXsdGenElement* element = Binding().elements[i];
    SCOPED_TRACE(element->name);
    GraphCheck check;
    check.Particle(*element->root);
    ASSERT_EQ((*element->root)->kind, QEL_XSDPARTICLE_Element);
    EXPECT_STREQ((*element->root)->element->name, element->name);
    std::set<const QelXsdGenRecord*> records;
    CollectRecords(element->type, &records);
    for (const QelXsdGenRecord* model : records) {
      for (QelUint m = 0; m < model->memberCount; ++m) {
        const QelXsdGenMember* member = &model->members[m];
        // Mixed text is not delivered through a descriptor; raw attribute
        // text has a use that only its set's callback names.
        if (member->source == nullptr || IsRawAttributeText(member)) continue;
        EXPECT_TRUE(check.seen.count(member->source) != 0) << model->name << "." << member->name;
      }
    }
  }
}

// An attribute record's raw text is never read, yet the set's callback
// stores it through the use its member names, as it stores every other.
TEST(XsdGenConformance, AttributeSetsStoreRawTextThroughItsOwnUse) {
  CountingAllocator allocator;
  for (QelUint r = 0; r < Binding().recordCount; ++r) {
    const QelXsdGenRecord* type = Binding().records[r];
    for (QelUint p = 0; p < type->memberCount; ++p) {
      const auto* particle = static_cast<const QelXsdParticle*>(type->members[p].source);
      if (type->shape != QEL_XSDGEN_TypeRecord || particle == nullptr || particle->kind != QEL_XSDPARTICLE_Attributes) {
        continue;
      }
      const QelXsdAttributeSet* set = *particle->attributeSet;
      const auto* model = static_cast<const QelXsdGenRecord*>(type->members[p].target);
      for (QelUint m = 0; m < model->memberCount; ++m) {
        const QelXsdGenMember* member = &model->members[m];
        if (!IsRawAttributeText(member)) continue;
        SCOPED_TRACE(model->name);
        const auto* use = static_cast<const QelXsdAttributeUse*>(member->source);
        ASSERT_NE(use, nullptr);
        for (QelUint u = 0; u < set->count; ++u) EXPECT_NE(set->uses[u], use);  // the reader never offers it
        void* record = set->create(allocator);
        void* text = use->create(allocator);
        ASSERT_NE(record, nullptr);
        ASSERT_NE(text, nullptr);
        QelStringAssignCStr(static_cast<QelString*>(text), "a=\"1\"");
        EXPECT_TRUE(set->set(record, text, use));
        use->destroy(text, allocator);
        const auto* stored = static_cast<const QelString*>(QelXsdGenGet(static_cast<QelXsdHandle*>(record), model, m));
        ASSERT_NE(stored, nullptr);
        EXPECT_STREQ(QelStringCStr(stored), "a=\"1\"");
        set->destroy(record, allocator);
      }
    }
  }
  allocator.ExpectNoLeaks();
}

}  // namespace

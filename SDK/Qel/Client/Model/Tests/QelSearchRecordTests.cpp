#include "Model/QelSearch.h"
#include "Model/Tests/QelModelTestSupport.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using qel::test::CountingAllocator;
using qel::test::ForEachRefusal;
using qel::test::OwnedString;
using qel::test::RefusingAllocator;
using qel::test::Text;

QelInt SearchRecordUseCount(const auto* handle) { return handle->ref->useCount; }
QelSizeT Capacity(const auto* vector) { return static_cast<QelSizeT>(vector->capacityEnd - vector->begin); }

// ------------------------------------------------- field references, sort keys

TEST(QelSearchFieldRef, NameFromAnUnsetStringIsEmpty) {
  CountingAllocator allocator;
  QelString unset;
  QelStringConstructDefault(&unset, allocator);
  QelSharedPtr_QelSearchFieldRef ref;
  ASSERT_NE(QelSearchFieldRefConstructString(&ref, &unset, allocator), nullptr);
  EXPECT_EQ(Text(QelSearchFieldRefAttributesGetName(QelSearchFieldRefGetAttributes(&ref))), "");
  EXPECT_EQ(QelSearchFieldRefContentGetSubField(QelSearchFieldRefGetContent(&ref)), nullptr);
  QelSharedPtr_QelSearchFieldRefRelease(&ref);
}

TEST(QelSearchFieldRef, SubFieldSetThroughASharerLeavesTheCopyWithout) {
  CountingAllocator allocator;
  QelSharedPtr_QelSearchFieldRef ref, copy, sub;
  ASSERT_NE(QelSearchFieldRefConstruct(&ref, "owner", allocator), nullptr);
  ASSERT_NE(QelSearchFieldRefConstruct(&sub, "name", allocator), nullptr);
  QelSharedPtr_QelSearchFieldRefConstructCopy(&copy, &ref);
  ASSERT_TRUE(QelSearchFieldRefSetSubField(&ref, &sub));
  const QelSharedPtr_QelSearchFieldRef* path = QelSearchFieldRefContentGetSubField(QelSearchFieldRefGetContent(&ref));
  ASSERT_NE(path, nullptr);
  EXPECT_TRUE(QelSharedPtr_QelSearchFieldRefEqual(path, &sub));
  EXPECT_EQ(QelSearchFieldRefContentGetSubField(QelSearchFieldRefGetContent(&copy)), nullptr);
  QelSharedPtr_QelSearchFieldRef empty{};
  EXPECT_FALSE(QelSearchFieldRefSetSubField(&empty, &sub));
  for (auto* r : {&ref, &copy, &sub}) QelSharedPtr_QelSearchFieldRefRelease(r);
  allocator.ExpectNoLeaks();
}

TEST(QelSearchSortKey, DirectionIsAbsentUntilSetAndKeepsTheLastValue) {
  CountingAllocator allocator;
  QelSharedPtr_QelSearchFieldRef ref;
  ASSERT_NE(QelSearchFieldRefConstruct(&ref, "last_activity_time", allocator), nullptr);
  QelSharedPtr_QelSearchSortKey key;
  ASSERT_NE(QelSearchSortKeyConstruct(&key, &ref, allocator), nullptr);
  QelSharedPtr_QelSearchFieldRefRelease(&ref);
  EXPECT_EQ(QelSearchSortKeyAttributesGetDirection(QelSearchSortKeyGetAttributes(&key)), nullptr);
  QelSearchSortKeySetDirection(&key, QEL_SEARCHSORTDIRECTION_Ascending);
  QelSearchSortKeySetDirection(&key, QEL_SEARCHSORTDIRECTION_Descending);
  const QelSearchSortDirection* direction = QelSearchSortKeyAttributesGetDirection(QelSearchSortKeyGetAttributes(&key));
  ASSERT_NE(direction, nullptr);
  EXPECT_EQ(*direction, QEL_SEARCHSORTDIRECTION_Descending);
  EXPECT_EQ(QelSearchSortKeyGetAttributes(&key)->object->present, 1u);
  const QelSharedPtr_QelSearchFieldRef* field = QelSearchSortKeyContentGetField(QelSearchSortKeyGetContent(&key));
  EXPECT_EQ(Text(QelSearchFieldRefAttributesGetName(QelSearchFieldRefGetAttributes(field))), "last_activity_time");
  QelSharedPtr_QelSearchSortKeyRelease(&key);
  allocator.ExpectNoLeaks();
}

TEST(QelSearchSortKey, CloneSharesNoBodyAndLeavesTheSourceCountsAsTheyWere) {
  CountingAllocator allocator;
  QelSharedPtr_QelSearchSortKey key;
  ASSERT_NE(QelSharedPtr_QelSearchSortKeyConstructDefault(&key, allocator), nullptr);
  const QelSharedPtr_QelSearchSortKeyContent* content = QelSearchSortKeyGetContent(&key);
  const QelSharedPtr_QelSearchSortKeyAttributes* attributes = QelSearchSortKeyGetAttributes(&key);
  const QelSharedPtr_QelSearchFieldRef* field = QelSearchSortKeyContentGetField(content);
  const std::vector<QelInt> before{SearchRecordUseCount(content), SearchRecordUseCount(attributes),
                                   SearchRecordUseCount(field)};
  QelSharedPtr_QelSearchSortKey clone;
  ASSERT_NE(QelSearchSortKeyClone(&clone, &key), nullptr);
  EXPECT_EQ((std::vector<QelInt>{SearchRecordUseCount(content), SearchRecordUseCount(attributes),
                                 SearchRecordUseCount(field)}),
            before);
  EXPECT_NE(QelSearchSortKeyGetContent(&clone)->object, content->object);
  EXPECT_NE(QelSearchSortKeyContentGetField(QelSearchSortKeyGetContent(&clone))->object, field->object);
  QelSharedPtr_QelSearchSortKeyRelease(&clone);
  QelSharedPtr_QelSearchSortKeyRelease(&key);
  allocator.ExpectNoLeaks();
}

TEST(QelSearchFieldRef, APathClonesToItsFullDepthUnderRefusals) {
  ForEachRefusal([](RefusingAllocator& allocator) {
    QelSharedPtr_QelSearchFieldRef outer, inner;
    if (QelSearchFieldRefConstruct(&outer, "a", allocator) == nullptr) return;
    if (QelSearchFieldRefConstruct(&inner, "b", allocator) == nullptr) {
      QelSharedPtr_QelSearchFieldRefRelease(&outer);
      return;
    }
    const bool linked = QelSearchFieldRefSetSubField(&outer, &inner);
    QelSharedPtr_QelSearchFieldRefRelease(&inner);
    QelSharedPtr_QelSearchFieldRef clone;
    if (linked && QelSearchFieldRefClone(&clone, &outer) != nullptr) {
      const QelSharedPtr_QelSearchFieldRef* sub =
          QelSearchFieldRefContentGetSubField(QelSearchFieldRefGetContent(&clone));
      ASSERT_NE(sub, nullptr);
      EXPECT_EQ(Text(QelSearchFieldRefAttributesGetName(QelSearchFieldRefGetAttributes(sub))), "b");
      EXPECT_EQ(SearchRecordUseCount(sub), 1);
      QelSharedPtr_QelSearchFieldRefRelease(&clone);
    }
    QelSharedPtr_QelSearchFieldRefRelease(&outer);
  });
}

// ------------------------------------------------------ requested result fields

TEST(QelSearchResultField, MaxWithoutOffsetSetsBitOneOnly) {
  CountingAllocator allocator;
  QelSharedPtr_QelSearchResultField field;
  ASSERT_NE(QelSearchResultFieldConstruct(&field, "owner", allocator), nullptr);
  ASSERT_NE(QelSearchResultFieldSetMax(&field, 10), nullptr);
  const QelSharedPtr_QelSearchResultFieldAttributes* attributes = QelSearchResultFieldGetAttributes(&field);
  EXPECT_EQ(attributes->object->present, 2u);
  EXPECT_EQ(QelSearchResultFieldAttributesGetOffset(attributes), nullptr);
  EXPECT_EQ(*QelSearchResultFieldAttributesGetMax(attributes), 10);
  QelSharedPtr_QelSearchResultFieldRelease(&field);
}

TEST(QelSearchResultField, DeepCopyOfAVectorMakesNewBodiesAtEveryDepth) {
  CountingAllocator allocator;
  QelVector_QelSharedPtr_QelSearchResultField fields, subFields;
  QelVector_QelSharedPtr_QelSearchResultFieldConstructDefault(&fields, allocator);
  QelVector_QelSharedPtr_QelSearchResultFieldConstructDefault(&subFields, allocator);
  QelSharedPtr_QelSearchResultField id, owner, nick;
  ASSERT_NE(QelSearchResultFieldConstruct(&id, "id", allocator), nullptr);
  ASSERT_NE(QelSearchResultFieldConstruct(&owner, "owner", allocator), nullptr);
  ASSERT_NE(QelSearchResultFieldConstruct(&nick, "nick", allocator), nullptr);
  ASSERT_TRUE(QelVector_QelSharedPtr_QelSearchResultFieldPushBack(&subFields, &nick));
  ASSERT_NE(QelSearchResultFieldSetSubFields(&owner, &subFields), nullptr);
  ASSERT_TRUE(QelVector_QelSharedPtr_QelSearchResultFieldPushBack(&fields, &id));
  ASSERT_TRUE(QelVector_QelSharedPtr_QelSearchResultFieldPushBack(&fields, &owner));

  const std::size_t blocks = allocator.liveBlocks();
  QelVector_QelSharedPtr_QelSearchResultField copy;
  ASSERT_NE(QelVector_QelSharedPtr_QelSearchResultFieldConstructClone(&copy, &fields), nullptr);
  ASSERT_EQ(QelVector_QelSharedPtr_QelSearchResultFieldSize(&copy), 2u);
  for (QelSizeT i = 0; i < 2; ++i) {
    const QelSharedPtr_QelSearchResultField* element = QelVector_QelSharedPtr_QelSearchResultFieldAtConst(&copy, i);
    EXPECT_EQ(SearchRecordUseCount(element), 1);
    EXPECT_NE(element->object, fields.begin[i].object);
    EXPECT_NE(QelSearchResultFieldGetContent(element)->object,
              QelSearchResultFieldGetContent(&fields.begin[i])->object);
  }
  const auto* copiedSubs = QelSearchResultFieldContentGetSubFields(QelSearchResultFieldGetContent(&copy.begin[1]));
  ASSERT_NE(copiedSubs, nullptr);
  EXPECT_NE(copiedSubs->begin[0].object, nick.object);
  // Three field bodies, each with content and attributes (and a name buffer),
  // each body with its count block, the sub-field vector and the outer storage.
  EXPECT_GT(allocator.liveBlocks(), blocks + 3 * 3 * 2);

  QelVector_QelSharedPtr_QelSearchResultFieldDestruct(&copy);
  EXPECT_EQ(allocator.liveBlocks(), blocks);
  for (auto* f : {&id, &owner, &nick}) QelSharedPtr_QelSearchResultFieldRelease(f);
  QelVector_QelSharedPtr_QelSearchResultFieldDestruct(&subFields);
  QelVector_QelSharedPtr_QelSearchResultFieldDestruct(&fields);
  allocator.ExpectNoLeaks();
}

TEST(QelSearchResultField, SubFieldsSetThroughASharerLeaveTheCopyWithout) {
  CountingAllocator allocator;
  QelVector_QelSharedPtr_QelSearchResultField none;
  QelVector_QelSharedPtr_QelSearchResultFieldConstructDefault(&none, allocator);
  QelSharedPtr_QelSearchResultField field, copy;
  ASSERT_NE(QelSharedPtr_QelSearchResultFieldConstructDefault(&field, allocator), nullptr);
  QelSharedPtr_QelSearchResultFieldConstructCopy(&copy, &field);
  ASSERT_NE(QelSearchResultFieldSetSubFields(&field, &none), nullptr);
  EXPECT_NE(QelSearchResultFieldContentGetSubFields(QelSearchResultFieldGetContent(&field)), nullptr);
  EXPECT_EQ(QelSearchResultFieldContentGetSubFields(QelSearchResultFieldGetContent(&copy)), nullptr);
  QelSharedPtr_QelSearchResultFieldRelease(&copy);
  QelSharedPtr_QelSearchResultFieldRelease(&field);
}

// ------------------------------------------------------------ vectors of handles

TEST(QelSearchHandleVector, GrowthFollowsTheFamilyRules) {
  CountingAllocator allocator;
  QelSharedPtr_QelSearchSortKeyAttributes key;
  ASSERT_NE(QelSearchSortKeyAttributesConstruct(&key, allocator), nullptr);
  QelVector_QelSharedPtr_QelSearchSortKeyAttributes v;
  QelVector_QelSharedPtr_QelSearchSortKeyAttributesConstructDefault(&v, allocator);
  std::vector<QelSizeT> capacities;
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(QelVector_QelSharedPtr_QelSearchSortKeyAttributesPushBack(&v, &key));
    capacities.push_back(Capacity(&v));
  }
  EXPECT_EQ(capacities, (std::vector<QelSizeT>{2, 2, 4, 4, 8}));
  EXPECT_EQ(SearchRecordUseCount(&key), 6);
  QelVector_QelSharedPtr_QelSearchSortKeyAttributesDestruct(&v);

  QelVector_QelSharedPtr_QelSearchSortKeyAttributesConstructDefault(&v, allocator);
  ASSERT_TRUE(QelVector_QelSharedPtr_QelSearchSortKeyAttributesInsertN(&v, v.end, 3, &key));
  EXPECT_EQ(Capacity(&v), 6u);
  QelVector_QelSharedPtr_QelSearchSortKeyAttributesDestruct(&v);

  ASSERT_NE(QelVector_QelSharedPtr_QelSearchSortKeyAttributesConstructN(&v, 4, &key, allocator), nullptr);
  ASSERT_TRUE(QelVector_QelSharedPtr_QelSearchSortKeyAttributesInsertN(&v, v.end, 3, &key));
  EXPECT_EQ(Capacity(&v), 8u);
  QelVector_QelSharedPtr_QelSearchSortKeyAttributesDestruct(&v);

  ASSERT_NE(QelVector_QelSharedPtr_QelSearchSortKeyAttributesConstructN(&v, 3, &key, allocator), nullptr);
  ASSERT_TRUE(QelVector_QelSharedPtr_QelSearchSortKeyAttributesResize(&v, 5, &key));
  EXPECT_EQ(QelVector_QelSharedPtr_QelSearchSortKeyAttributesSize(&v), 5u);
  EXPECT_TRUE(QelSharedPtr_QelSearchSortKeyAttributesEqual(&v.begin[4], &key));
  QelVector_QelSharedPtr_QelSearchSortKeyAttributesDestruct(&v);
  EXPECT_EQ(SearchRecordUseCount(&key), 1);
  QelSharedPtr_QelSearchSortKeyAttributesRelease(&key);
  allocator.ExpectNoLeaks();
}

TEST(QelSearchHandleVector, SwapAcrossAllocatorsKeepsEachAllocatorAndEveryCount) {
  CountingAllocator first, second;
  QelSharedPtr_QelSearchSortKeyAttributes a, b;
  ASSERT_NE(QelSearchSortKeyAttributesConstruct(&a, first), nullptr);
  ASSERT_NE(QelSearchSortKeyAttributesConstruct(&b, second), nullptr);
  QelVector_QelSharedPtr_QelSearchSortKeyAttributes x, y;
  ASSERT_NE(QelVector_QelSharedPtr_QelSearchSortKeyAttributesConstructN(&x, 1, &a, first), nullptr);
  ASSERT_NE(QelVector_QelSharedPtr_QelSearchSortKeyAttributesConstructN(&y, 3, &b, second), nullptr);
  ASSERT_TRUE(QelVector_QelSharedPtr_QelSearchSortKeyAttributesSwap(&x, &y));
  EXPECT_EQ(QelVector_QelSharedPtr_QelSearchSortKeyAttributesGetAllocator(&x), first.get());
  EXPECT_EQ(QelVector_QelSharedPtr_QelSearchSortKeyAttributesSize(&x), 3u);
  EXPECT_EQ(QelVector_QelSharedPtr_QelSearchSortKeyAttributesSize(&y), 1u);
  EXPECT_TRUE(first.owns(x.begin));
  EXPECT_TRUE(second.owns(y.begin));
  EXPECT_EQ(SearchRecordUseCount(&a), 2);
  EXPECT_EQ(SearchRecordUseCount(&b), 4);
  QelVector_QelSharedPtr_QelSearchSortKeyAttributesDestruct(&x);
  QelVector_QelSharedPtr_QelSearchSortKeyAttributesDestruct(&y);
  QelSharedPtr_QelSearchSortKeyAttributesRelease(&a);
  QelSharedPtr_QelSearchSortKeyAttributesRelease(&b);
}

TEST(QelSearchHandleVector, DeepCopyOfAnEmptyVectorHasNoStorageAndTheSameAllocator) {
  CountingAllocator allocator;
  QelVector_QelSharedPtr_QelSearchRecord empty, copy;
  QelVector_QelSharedPtr_QelSearchRecordConstructDefault(&empty, allocator);
  ASSERT_NE(QelVector_QelSharedPtr_QelSearchRecordConstructClone(&copy, &empty), nullptr);
  EXPECT_EQ(copy.begin, nullptr);
  EXPECT_EQ(copy.allocator, allocator.get());
  EXPECT_EQ(allocator.allocations(), 0u);
}

// --------------------------------------------- result records from field values

// One record whose fields carry the given values (each field a "simple" list
// of one string), as a service fills them from a reply.
QelSharedPtr_QelSearchRecord* RecordFrom(QelSharedPtr_QelSearchRecord* record,
                                         const std::vector<std::pair<const char*, const char*>>& values,
                                         QelAllocator* allocator) {
  QelVector_QelSharedPtr_QelSearchRecordField fields;
  QelVector_QelSharedPtr_QelSearchRecordFieldConstructDefault(&fields, allocator);
  bool ok = true;
  for (const auto& [name, value] : values) {
    if (!ok) break;
    OwnedString text(value, allocator);
    QelSharedPtr_QelSearchResultItems items;
    QelSharedPtr_QelSearchRecordField field;
    if (QelStringCStr(text.get())[0] != value[0] ||
        QelSearchResultItemsConstructSimpleString(&items, text.get(), allocator) == nullptr) {
      ok = false;
      break;
    }
    ok = QelSearchRecordFieldConstruct(&field, name, allocator) != nullptr;
    if (ok) {
      ok = QelSearchRecordFieldSetValue(&field, &items) != nullptr &&
           QelVector_QelSharedPtr_QelSearchRecordFieldPushBack(&fields, &field);
      QelSharedPtr_QelSearchRecordFieldRelease(&field);
    }
    QelSharedPtr_QelSearchResultItemsRelease(&items);
  }
  QelSharedPtr_QelSearchRecord* built = ok ? QelSearchRecordConstruct(record, &fields, allocator) : nullptr;
  QelVector_QelSharedPtr_QelSearchRecordFieldDestruct(&fields);
  return built;
}

std::string Describe(const QelSharedPtr_QelSearchRecord* record) {
  std::string out;
  const auto* fields = QelSearchRecordContentGetFields(QelSearchRecordGetContent(record));
  for (const QelSharedPtr_QelSearchRecordField* field = fields->begin; field != fields->end; ++field) {
    out += Text(QelSearchRecordFieldAttributesGetName(QelSearchRecordFieldGetAttributes(field))) + "=";
    const QelSharedPtr_QelSearchResultItems* value = QelSearchRecordFieldGetValue(field);
    if (value == nullptr) continue;
    if (const QelVector_QelString* simple = QelSearchResultItemsGetSimple(value))
      for (const QelString* s = simple->begin; s != simple->end; ++s) out += Text(s) + ";";
    if (const auto* records = QelSearchResultItemsGetRecords(value))
      for (const auto* r = records->begin; r != records->end; ++r) out += "{" + Describe(r) + "}";
    out += " ";
  }
  return out;
}

TEST(QelSearchRecord, RecordsAreFilledFromFieldValues) {
  const struct {
    std::vector<std::pair<const char*, const char*>> values;
    const char* described;
  } cases[] = {
      {{}, ""},
      {{{"id", "42"}}, "id=42; "},
      {{{"name", "Lobby"}, {"subject", ""}, {"owner", "ann@example.net"}},
       "name=Lobby; subject=; owner=ann@example.net; "},
  };
  for (const auto& c : cases) {
    CountingAllocator allocator;
    QelSharedPtr_QelSearchRecord record;
    ASSERT_NE(RecordFrom(&record, c.values, allocator), nullptr);
    EXPECT_EQ(Describe(&record), c.described);
    QelSharedPtr_QelSearchRecordRelease(&record);
    allocator.ExpectNoLeaks();
  }
}

TEST(QelSearchRecord, NestedRecordsCloneWithoutSharingAndUnderRefusals) {
  ForEachRefusal([](RefusingAllocator& allocator) {
    QelSharedPtr_QelSearchRecord inner, outer;
    if (RecordFrom(&inner, {{"nick", "ann"}}, allocator) == nullptr) return;
    QelVector_QelSharedPtr_QelSearchRecord nested;
    QelVector_QelSharedPtr_QelSearchRecordConstructDefault(&nested, allocator);
    QelSharedPtr_QelSearchResultItems items;
    QelSharedPtr_QelSearchRecordField field;
    bool ok = QelVector_QelSharedPtr_QelSearchRecordPushBack(&nested, &inner) &&
              QelSearchResultItemsConstructRecords(&items, &nested, allocator) != nullptr;
    QelVector_QelSharedPtr_QelSearchRecordDestruct(&nested);
    QelSharedPtr_QelSearchRecordRelease(&inner);
    if (ok) {
      ok = QelSearchRecordFieldConstruct(&field, "members", allocator) != nullptr;
      if (ok) {
        ok = QelSearchRecordFieldSetValue(&field, &items) != nullptr;
        if (!ok) QelSharedPtr_QelSearchRecordFieldRelease(&field);
      }
      QelSharedPtr_QelSearchResultItemsRelease(&items);
    }
    if (!ok) return;
    QelVector_QelSharedPtr_QelSearchRecordField fields;
    QelVector_QelSharedPtr_QelSearchRecordFieldConstructDefault(&fields, allocator);
    ok = QelVector_QelSharedPtr_QelSearchRecordFieldPushBack(&fields, &field) &&
         QelSearchRecordConstruct(&outer, &fields, allocator) != nullptr;
    QelVector_QelSharedPtr_QelSearchRecordFieldDestruct(&fields);
    QelSharedPtr_QelSearchRecordFieldRelease(&field);
    if (!ok) return;
    QelSharedPtr_QelSearchRecord clone;
    if (QelSearchRecordClone(&clone, &outer) != nullptr) {
      EXPECT_EQ(Describe(&clone), "members={nick=ann; } ");
      const auto* field0 = QelSearchRecordContentGetFields(QelSearchRecordGetContent(&clone))->begin;
      const auto* records = QelSearchResultItemsGetRecords(QelSearchRecordFieldGetValue(field0));
      EXPECT_EQ(SearchRecordUseCount(&records->begin[0]), 1);
      QelSharedPtr_QelSearchRecordRelease(&clone);
    } else {
      EXPECT_EQ(clone.ref, nullptr);
    }
    QelSharedPtr_QelSearchRecordRelease(&outer);
  });
}

TEST(QelSearchResultItems, SwitchingKindsReleasesTheFormerMember) {
  CountingAllocator allocator;
  QelSharedPtr_QelSearchRecord record;
  ASSERT_NE(RecordFrom(&record, {{"id", "1"}}, allocator), nullptr);
  QelVector_QelSharedPtr_QelSearchRecord records;
  ASSERT_NE(QelVector_QelSharedPtr_QelSearchRecordConstructN(&records, 2, &record, allocator), nullptr);
  QelSharedPtr_QelSearchResultItems items;
  ASSERT_NE(QelSearchResultItemsConstructRecords(&items, &records, allocator), nullptr);
  QelVector_QelSharedPtr_QelSearchRecordDestruct(&records);
  EXPECT_EQ(SearchRecordUseCount(&record), 3);

  QelVector_QelString strings;
  QelVector_QelStringConstructDefault(&strings, allocator);
  OwnedString a("a", allocator);
  ASSERT_TRUE(QelVector_QelStringPushBack(&strings, a.get()));
  ASSERT_NE(QelSearchResultItemsSetSimple(&items, &strings), nullptr);
  EXPECT_EQ(QelSearchResultItemsGetKind(&items), QEL_SEARCHRESULTITEMS_Simple);
  EXPECT_EQ(SearchRecordUseCount(&record), 1);
  EXPECT_EQ(QelSearchResultItemsGetRecords(&items), nullptr);
  EXPECT_EQ(Text(QelSearchResultItemsGetSimple(&items)->begin), "a");
  QelVector_QelStringDestruct(&strings);
  QelSharedPtr_QelSearchResultItemsRelease(&items);
  QelSharedPtr_QelSearchRecordRelease(&record);
}

TEST(QelSearchResultItems, AKindSwitchThatCannotCopyKeepsTheFormerMember) {
  ForEachRefusal([](RefusingAllocator& allocator) {
    QelSharedPtr_QelSearchRecord record;
    if (QelSharedPtr_QelSearchRecordConstructDefault(&record, allocator) == nullptr) return;
    QelVector_QelSharedPtr_QelSearchRecord records;
    QelSharedPtr_QelSearchResultItems items;
    const bool built = QelVector_QelSharedPtr_QelSearchRecordConstructN(&records, 1, &record, allocator) != nullptr;
    if (built && QelSearchResultItemsConstructRecords(&items, &records, allocator) != nullptr) {
      QelVector_QelString strings;
      QelVector_QelStringConstructDefault(&strings, allocator);
      OwnedString a("a", allocator);
      const bool pushed = QelVector_QelStringPushBack(&strings, a.get());
      if (pushed && QelSearchResultItemsSetSimple(&items, &strings) == nullptr) {
        EXPECT_EQ(QelSearchResultItemsGetKind(&items), QEL_SEARCHRESULTITEMS_Records);
        ASSERT_NE(QelSearchResultItemsGetRecords(&items), nullptr);
        EXPECT_TRUE(QelSharedPtr_QelSearchRecordEqual(QelSearchResultItemsGetRecords(&items)->begin, &record));
      }
      QelVector_QelStringDestruct(&strings);
      QelSharedPtr_QelSearchResultItemsRelease(&items);
    }
    if (built) QelVector_QelSharedPtr_QelSearchRecordDestruct(&records);
    QelSharedPtr_QelSearchRecordRelease(&record);
  });
}

TEST(QelSearchResultItems, OneSimpleValueFromAnUnsetStringIsOneEmptyString) {
  CountingAllocator allocator;
  QelString unset;
  QelStringConstructDefault(&unset, allocator);
  QelSharedPtr_QelSearchResultItems items;
  ASSERT_NE(QelSearchResultItemsConstructSimpleString(&items, &unset, allocator), nullptr);
  const QelVector_QelString* simple = QelSearchResultItemsGetSimple(&items);
  ASSERT_NE(simple, nullptr);
  ASSERT_EQ(QelVector_QelStringSize(simple), 1u);
  EXPECT_EQ(Text(simple->begin), "");
  QelSharedPtr_QelSearchResultItemsRelease(&items);
  allocator.ExpectNoLeaks();
}

TEST(QelSearchRecordField, AFieldFromANameHasNoValueAndNoCount) {
  CountingAllocator allocator;
  QelSharedPtr_QelSearchRecordField field;
  ASSERT_NE(QelSearchRecordFieldConstruct(&field, "jid", allocator), nullptr);
  EXPECT_EQ(QelSearchRecordFieldGetValue(&field), nullptr);
  EXPECT_EQ(QelSearchRecordFieldAttributesGetCount(QelSearchRecordFieldGetAttributes(&field)), nullptr);
  QelSharedPtr_QelSearchRecordFieldRelease(&field);
}

TEST(QelSearchFieldDescription, DescriptionsCarryTheirValuesAndPresenceBits) {
  CountingAllocator allocator;
  QelSharedPtr_QelSearchFieldDescription description, copy;
  ASSERT_NE(QelSearchFieldDescriptionConstruct(&description, "jid", "Address", QEL_SEARCHFIELDDESCRIPTIONTYPE_Simple,
                                               allocator),
            nullptr);
  QelSharedPtr_QelSearchFieldDescriptionConstructCopy(&copy, &description);
  ASSERT_NE(QelSearchFieldDescriptionSetIsBool(&description, false), nullptr);
  const auto* attributes = QelSearchFieldDescriptionGetAttributes(&description);
  EXPECT_EQ(Text(QelSearchFieldDescriptionAttributesGetDesc(attributes)), "Address");
  EXPECT_EQ(*QelSearchFieldDescriptionAttributesGetType(attributes), QEL_SEARCHFIELDDESCRIPTIONTYPE_Simple);
  ASSERT_NE(QelSearchFieldDescriptionAttributesGetIsBool(attributes), nullptr);
  EXPECT_EQ(QelSearchFieldDescriptionAttributesGetMultivalue(attributes), nullptr);
  EXPECT_EQ(QelSearchFieldDescriptionAttributesGetIsBool(QelSearchFieldDescriptionGetAttributes(&copy)), nullptr);
  QelSharedPtr_QelSearchFieldDescriptionRelease(&copy);
  QelSharedPtr_QelSearchFieldDescriptionRelease(&description);
  allocator.ExpectNoLeaks();
}

}  // namespace

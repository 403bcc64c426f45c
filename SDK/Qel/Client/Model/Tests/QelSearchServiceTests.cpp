#include "Model/QelSearch.h"
#include "Model/Tests/QelModelTestSupport.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qel::test::CountingAllocator;
using qel::test::ForEachRefusal;
using qel::test::OwnedString;
using qel::test::RefusingAllocator;
using qel::test::Text;

std::vector<std::string> Options(const QelSearchField& field) {
  std::vector<std::string> options;
  for (const QelString* o = field.options.begin; o != field.options.end; ++o) options.push_back(Text(o));
  return options;
}

// A "Set" field with two allowed values, or null when memory runs out.
QelSearchField* MakeSetField(QelSearchField* field, QelAllocator* allocator) {
  if (QelSearchFieldConstructCStr(field, "state", "State", QEL_SEARCHFIELDTYPE_Set, allocator) == nullptr)
    return nullptr;
  if (QelVector_QelStringAppendCStr(&field->options, "open", false) &&
      QelVector_QelStringAppendCStr(&field->options, "closed", false))
    return field;
  QelSearchFieldDestruct(field);
  return nullptr;
}

TEST(QelSearchField, EveryConstructorGivesTextsTypeAndNoOptions) {
  CountingAllocator allocator;
  OwnedString name("nameHint", allocator), label("Name Hint", allocator);
  QelSearchField fields[4];
  ASSERT_NE(QelSearchFieldConstruct(&fields[0], name, label, QEL_SEARCHFIELDTYPE_Text, allocator), nullptr);
  ASSERT_NE(QelSearchFieldConstructCStr(&fields[1], "nameHint", "Name Hint", QEL_SEARCHFIELDTYPE_Text, allocator),
            nullptr);
  ASSERT_NE(QelSearchFieldConstructCStr(&fields[2], nullptr, nullptr, QEL_SEARCHFIELDTYPE_Number, allocator), nullptr);
  ASSERT_NE(QelSearchFieldConstructDefault(&fields[3], allocator), nullptr);
  const struct {
    const char* name;
    const char* label;
    QelSearchFieldType type;
  } expected[] = {{"nameHint", "Name Hint", QEL_SEARCHFIELDTYPE_Text},
                  {"nameHint", "Name Hint", QEL_SEARCHFIELDTYPE_Text},
                  {"", "", QEL_SEARCHFIELDTYPE_Number},
                  {"", "", QEL_SEARCHFIELDTYPE_String}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(Text(&fields[i].name), expected[i].name) << i;
    EXPECT_EQ(Text(&fields[i].label), expected[i].label) << i;
    EXPECT_EQ(fields[i].type, expected[i].type) << i;
    EXPECT_TRUE(Options(fields[i]).empty()) << i;
    QelSearchFieldDestruct(&fields[i]);
  }
}

TEST(QelSearchField, CopiesAndAssignmentsCarryOptionsAndTypeIndependently) {
  CountingAllocator allocator;
  QelSearchField field, copy, target;
  ASSERT_NE(MakeSetField(&field, allocator), nullptr);
  ASSERT_NE(QelSearchFieldConstructCopy(&copy, &field), nullptr);
  ASSERT_NE(QelSearchFieldConstructDefault(&target, allocator), nullptr);
  ASSERT_NE(QelSearchFieldAssign(&target, &field), nullptr);
  QelSearchFieldDestruct(&field);
  for (const QelSearchField* f : {&copy, &target}) {
    EXPECT_EQ(Text(&f->name), "state");
    EXPECT_EQ(Text(&f->label), "State");
    EXPECT_EQ(f->type, QEL_SEARCHFIELDTYPE_Set);
    EXPECT_EQ(Options(*f), (std::vector<std::string>{"open", "closed"}));
  }
  QelSearchFieldDestruct(&copy);
  QelSearchFieldDestruct(&target);
  allocator.ExpectNoLeaks();
}

// The portal's one service, with a shared description among its return fields.
QelSearchService* MakeService(QelSearchService* service, QelSharedPtr_QelSearchFieldDescription* description,
                              QelAllocator* allocator) {
  OwnedString name("Portal", allocator);
  if (QelSearchServiceConstruct(service, name, allocator) == nullptr) return nullptr;
  QelSearchField field;
  bool built = QelSearchFieldConstructCStr(&field, "nameHint", "Name Hint", QEL_SEARCHFIELDTYPE_String, allocator);
  if (built) {
    built = QelVector_QelSearchFieldPushBack(&service->basicFields, &field) &&
            QelVector_QelSearchFieldPushBack(&service->advancedFields, &field) &&
            QelVector_QelSharedPtr_QelSearchFieldDescriptionPushBack(&service->returnFields, description) &&
            QelBitSetSet(&service->capabilities, QEL_SEARCHSERVICE_HasBasicFields);
    QelSearchFieldDestruct(&field);
  }
  if (built) return service;
  QelSearchServiceDestruct(service);
  return nullptr;
}

TEST(QelSearchService, ABuiltServiceIsEmptyAndCopiesShareTheDescriptions) {
  CountingAllocator allocator;
  QelSharedPtr_QelSearchFieldDescription description;
  ASSERT_NE(QelSearchFieldDescriptionConstruct(&description, "name", "Name", QEL_SEARCHFIELDDESCRIPTIONTYPE_Simple,
                                               allocator),
            nullptr);
  QelSearchService empty;
  ASSERT_NE(QelSearchServiceConstruct(&empty, OwnedString("rooms.example.net", allocator), allocator), nullptr);
  EXPECT_EQ(empty.allocator, static_cast<QelAllocator*>(allocator));
  EXPECT_EQ(QelVector_QelSearchFieldSize(&empty.basicFields) + QelVector_QelSearchFieldSize(&empty.advancedFields) +
                QelVector_QelSharedPtr_QelSearchFieldDescriptionSize(&empty.returnFields) +
                QelVector_QelSharedPtr_QelSearchFieldDescriptionSize(&empty.orderByFields),
            0u);
  EXPECT_TRUE(QelBitSetIsEmpty(&empty.capabilities));

  QelSearchService service, copy;
  ASSERT_NE(MakeService(&service, &description, allocator), nullptr);
  ASSERT_NE(QelSearchServiceConstructCopy(&copy, &service), nullptr);
  EXPECT_EQ(description.ref->useCount, 3);
  ASSERT_NE(QelSearchServiceAssign(&empty, &service), nullptr);
  EXPECT_EQ(description.ref->useCount, 4);
  QelSearchServiceDestruct(&service);
  for (const QelSearchService* s : {&copy, &empty}) {
    EXPECT_EQ(Text(&s->name), "Portal");
    ASSERT_EQ(QelVector_QelSearchFieldSize(&s->basicFields), 1u);
    EXPECT_EQ(Text(&s->basicFields.begin->label), "Name Hint");
    EXPECT_EQ(QelVector_QelSearchFieldSize(&s->advancedFields), 1u);
    EXPECT_EQ(s->returnFields.begin->ref, description.ref);
    EXPECT_TRUE(QelBitSetIsSet(&s->capabilities, QEL_SEARCHSERVICE_HasBasicFields));
    EXPECT_FALSE(QelBitSetIsSet(&s->capabilities, QEL_SEARCHSERVICE_HasAdvancedFields));
  }

  QelVector_QelSearchService services;
  QelVector_QelSearchServiceConstructDefault(&services, allocator);
  ASSERT_TRUE(QelVector_QelSearchServicePushBack(&services, &copy));
  ASSERT_TRUE(QelVector_QelSearchServicePushBack(&services, &copy));
  EXPECT_EQ(description.ref->useCount, 5);
  QelVector_QelSearchServiceDestruct(&services);
  QelSearchServiceDestruct(&copy);
  QelSearchServiceDestruct(&empty);
  EXPECT_EQ(description.ref->useCount, 1);
  QelSharedPtr_QelSearchFieldDescriptionRelease(&description);
  allocator.ExpectNoLeaks();
}

TEST(QelSearchService, AFailedCopyUndoesEverythingAndLeavesTheSourceIntact) {
  ForEachRefusal([](RefusingAllocator& allocator) {
    QelSharedPtr_QelSearchFieldDescription description;
    if (QelSearchFieldDescriptionConstruct(&description, "name", "Name", QEL_SEARCHFIELDDESCRIPTIONTYPE_Simple,
                                           allocator) == nullptr)
      return;
    QelSearchService service, copy;
    if (MakeService(&service, &description, allocator) != nullptr) {
      if (QelSearchServiceConstructCopy(&copy, &service) != nullptr) QelSearchServiceDestruct(&copy);
      EXPECT_EQ(description.ref->useCount, 2);
      EXPECT_EQ(QelVector_QelSearchFieldSize(&service.basicFields), 1u);
      QelSearchServiceDestruct(&service);
    }
    EXPECT_EQ(description.ref->useCount, 1);
    QelSharedPtr_QelSearchFieldDescriptionRelease(&description);
  });
}

TEST(QelSearchFieldsResult, AbsentDescriptionsAreEmptyAndCopiesShareTheRest) {
  CountingAllocator allocator;
  QelSharedPtr_QelSearchFieldDescription description;
  ASSERT_NE(QelSearchFieldDescriptionConstruct(&description, "name", "Name", QEL_SEARCHFIELDDESCRIPTIONTYPE_Simple,
                                               allocator),
            nullptr);
  QelVector_QelSearchField fields;
  QelVector_QelSearchFieldConstructDefault(&fields, allocator);
  QelSearchField field;
  ASSERT_NE(MakeSetField(&field, allocator), nullptr);
  ASSERT_TRUE(QelVector_QelSearchFieldPushBack(&fields, &field));
  QelSearchFieldDestruct(&field);
  QelVector_QelSharedPtr_QelSearchFieldDescription orderBy;
  ASSERT_NE(QelVector_QelSharedPtr_QelSearchFieldDescriptionConstructN(&orderBy, 2, &description, allocator), nullptr);

  QelSearchFieldsResult bare, partial, copy, assigned;
  QelSearchFieldsResultConstruct(&bare, allocator);
  EXPECT_EQ(bare.status, 0);
  ASSERT_NE(QelSearchFieldsResultConstructFromParts(&partial, &fields, nullptr, &orderBy,
                                                    QEL_SEARCHRESULTSTATUS_ServiceError, allocator),
            nullptr);
  QelVector_QelSearchFieldDestruct(&fields);
  QelVector_QelSharedPtr_QelSearchFieldDescriptionDestruct(&orderBy);
  EXPECT_EQ(QelVector_QelSharedPtr_QelSearchFieldDescriptionSize(&partial.returnFields), 0u);
  EXPECT_EQ(partial.returnFields.allocator, static_cast<QelAllocator*>(allocator));
  EXPECT_EQ(description.ref->useCount, 3);
  ASSERT_NE(QelSearchFieldsResultConstructCopy(&copy, &partial), nullptr);
  QelSearchFieldsResultConstruct(&assigned, allocator);
  ASSERT_NE(QelSearchFieldsResultAssign(&assigned, &partial), nullptr);
  QelSearchFieldsResultDestruct(&partial);
  for (const QelSearchFieldsResult* r : {&copy, &assigned}) {
    EXPECT_EQ(r->status, QEL_SEARCHRESULTSTATUS_ServiceError);
    ASSERT_EQ(QelVector_QelSearchFieldSize(&r->searchFields), 1u);
    EXPECT_EQ(Options(*r->searchFields.begin), (std::vector<std::string>{"open", "closed"}));
    EXPECT_EQ(QelVector_QelSharedPtr_QelSearchFieldDescriptionSize(&r->orderByFields), 2u);
  }
  EXPECT_EQ(description.ref->useCount, 5);
  for (QelSearchFieldsResult* r : {&bare, &copy, &assigned}) QelSearchFieldsResultDestruct(r);
  EXPECT_EQ(description.ref->useCount, 1);
  QelSharedPtr_QelSearchFieldDescriptionRelease(&description);
  allocator.ExpectNoLeaks();
}

TEST(QelSearchFieldsResult, AFailedConstructionUndoesEverything) {
  ForEachRefusal([](RefusingAllocator& allocator) {
    QelSearchField field;
    if (MakeSetField(&field, allocator) == nullptr) return;
    QelVector_QelSearchField fields;
    if (QelVector_QelSearchFieldConstructN(&fields, 3, &field, allocator) != nullptr) {
      QelSearchFieldsResult result;
      if (QelSearchFieldsResultConstructFromParts(&result, &fields, nullptr, nullptr, 0, allocator) != nullptr) {
        EXPECT_EQ(QelVector_QelSearchFieldSize(&result.searchFields), 3u);
        QelSearchFieldsResultDestruct(&result);
      }
      QelVector_QelSearchFieldDestruct(&fields);
    }
    QelSearchFieldDestruct(&field);
  });
}

}  // namespace

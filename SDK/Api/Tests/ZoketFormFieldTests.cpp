// Form fields: defaults, independent copies, vector assignment and growth,
// the script form read and written, and allocations refused one by one.
#include "Api/ZoketFormField.h"
#include "Json/QelJsonValue.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// JSON text with every object's members in name order: objects keep no
// member order.
std::string FormFieldTestCanonical(const QelJson* value) {
  if (QelJsonIsObject(value)) {
    std::map<std::string, std::string> members;
    QelJsonObjectForEach(
        value,
        [](const QelString* name, const QelJson* member, QelVoidPtr data) -> QelBool {
          (*static_cast<std::map<std::string, std::string>*>(data))[QelStringCStr(name)] =
              FormFieldTestCanonical(member);
          return true;
        },
        &members);
    std::string text = "{";
    for (const auto& [name, member] : members) text += (text.size() > 1 ? ",\"" : "\"") + name + "\":" + member;
    return text + "}";
  }
  if (QelJsonIsArray(value)) {
    std::string text = "[";
    for (QelSizeT i = 0; i < QelJsonArrayGetSize(value); ++i)
      text += (i > 0 ? "," : "") + FormFieldTestCanonical(QelJsonArrayGetAt(value, i));
    return text + "]";
  }
  QelString text;
  QelStringConstructDefault(&text, QelJsonGetAllocator(value));
  QelJsonSerialize(value, &text);
  std::string result = QelStringCStr(&text);
  QelStringDestruct(&text);
  return result;
}

std::string FormFieldTestJson(const ZoketFormField* field, QelAllocator* allocator) {
  QelJson object;
  QelJsonConstructObject(&object, allocator);
  EXPECT_TRUE(ZoketFormFieldToJson(field, &object));
  std::string result = FormFieldTestCanonical(&object);
  QelJsonDestruct(&object);
  return result;
}

ZoketFormField* FormFieldTestRead(ZoketFormField* field, const char* json, QelAllocator* allocator) {
  QelJson object;
  if (QelJsonConstruct(&object, json, allocator) == nullptr) return nullptr;
  ZoketFormField* read = ZoketFormFieldConstructFromJson(field, &object, allocator);
  QelJsonDestruct(&object);
  return read;
}

class ZoketFormFieldTest : public ::testing::Test {
 protected:
  qel::test::CountingAllocator allocator;
};

TEST_F(ZoketFormFieldTest, AFreshFieldIsASingleLineTextWithTheFormDefaults) {
  ZoketFormField field;
  ASSERT_NE(ZoketFormFieldConstruct(&field, allocator), nullptr);
  EXPECT_EQ(FormFieldTestJson(&field, allocator),
            R"({"cols":50,"maxlength":512,"multiple":true,"name":"","options":[],"rows":5,"size":1,)"
            R"("type":"ZOKET_FORMFIELDTYPE_Text","value":"","wrap":"ZOKET_FORMFIELDTEXTWRAPMODE_Off"})");
  ZoketFormFieldOption option;
  ASSERT_NE(ZoketFormFieldOptionConstruct(&option, allocator), nullptr);
  EXPECT_FALSE(option.selected);
  ZoketFormFieldOptionDestruct(&option);
  ZoketFormFieldDestruct(&field);
}

TEST_F(ZoketFormFieldTest, TheScriptFormReadsPresentMembersOverTheDefaults) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {R"({"name":"user"})",
       R"({"cols":50,"maxlength":512,"multiple":true,"name":"user","options":[],"rows":5,"size":1,)"
       R"("type":"ZOKET_FORMFIELDTYPE_Text","value":"","wrap":"ZOKET_FORMFIELDTEXTWRAPMODE_Off"})"},
      {R"({"type":"ZOKET_FORMFIELDTYPE_Select","wrap":"ZOKET_FORMFIELDTEXTWRAPMODE_Physical","size":"9",)"
       R"("multiple":1,"value":7,"options":[{"value":"a","selected":true},{"value":"b"},3]})",
       R"({"cols":50,"maxlength":512,"multiple":false,"name":"","options":[{"selected":true,"value":"a"},)"
       R"({"selected":false,"value":"b"},{"selected":false,"value":""}],"rows":5,"size":0,)"
       R"("type":"ZOKET_FORMFIELDTYPE_Select","value":"","wrap":"ZOKET_FORMFIELDTEXTWRAPMODE_Physical"})"},
      {R"({"type":"Select","wrap":"ZOKET_FORMFIELDTEXTWRAPMODE_Virtual","rows":2,"cols":3,"maxlength":4})",
       R"({"cols":3,"maxlength":4,"multiple":true,"name":"","options":[],"rows":2,"size":1,)"
       R"("type":"ZOKET_FORMFIELDTYPE_Text","value":"","wrap":"ZOKET_FORMFIELDTEXTWRAPMODE_Virtual"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    ZoketFormField field;
    ASSERT_NE(FormFieldTestRead(&field, c.in, allocator), nullptr);
    EXPECT_EQ(FormFieldTestJson(&field, allocator), c.out);
    ZoketFormFieldDestruct(&field);
  }
  ZoketFormField wrapped;
  ASSERT_NE(FormFieldTestRead(&wrapped, R"({"wrap":"ZOKET_FORMFIELDTEXTWRAPMODE_Physical"})", allocator), nullptr);
  EXPECT_EQ(wrapped.wrap, 2);
  wrapped.type = 6;
  EXPECT_EQ(FormFieldTestJson(&wrapped, allocator).find("\"type\""), std::string::npos);
  ZoketFormFieldDestruct(&wrapped);
}

TEST_F(ZoketFormFieldTest, CopiesAreIndependentAndVectorsAssignAndGrowAsTheFoundationDoes) {
  ZoketFormField field, copy;
  ASSERT_NE(FormFieldTestRead(&field, R"({"options":[{"value":"x"},{"value":"y"},{"value":"z"}]})", allocator),
            nullptr);
  ASSERT_NE(ZoketFormFieldConstructCopy(&copy, &field), nullptr);
  QelStringAssignCStr(&copy.options.begin[1].value, "changed");
  EXPECT_STREQ(QelStringCStr(&field.options.begin[1].value), "y");
  ASSERT_NE(ZoketFormFieldAssign(&field, &field), nullptr);
  EXPECT_EQ(QelVector_ZoketFormFieldOptionSize(&field.options), 3u);

  QelVector_ZoketFormField five, two;
  QelVector_ZoketFormFieldConstructDefault(&two, allocator);
  ASSERT_TRUE(QelVector_ZoketFormFieldPushBack(&two, &field));
  EXPECT_EQ(two.capacityEnd - two.begin, 2);
  ASSERT_TRUE(QelVector_ZoketFormFieldPushBack(&two, &copy));
  ASSERT_NE(QelVector_ZoketFormFieldConstructN(&five, 5, &field, allocator), nullptr);
  ASSERT_NE(QelVector_ZoketFormFieldAssign(&five, &two), nullptr);
  EXPECT_EQ(QelVector_ZoketFormFieldSize(&five), 2u);
  EXPECT_STREQ(QelStringCStr(&five.begin[1].options.begin[1].value), "changed");
  ASSERT_TRUE(QelVector_ZoketFormFieldPushBack(&two, &field));
  EXPECT_EQ(two.capacityEnd - two.begin, 4);
  QelVector_ZoketFormFieldDestruct(&five);
  QelVector_ZoketFormFieldDestruct(&two);
  ZoketFormFieldDestruct(&copy);
  ZoketFormFieldDestruct(&field);
}

TEST_F(ZoketFormFieldTest, ARefusedAllocationLeavesNothingBehind) {
  const std::size_t runs = qel::test::ForEachRefusal([](qel::test::RefusingAllocator& refusing) {
    qel::test::CountingAllocator plain;
    QelJson object;
    if (QelJsonConstruct(&object, R"({"name":"n","value":"v","options":[{"value":"a"},{"value":"b"}]})", plain) ==
        nullptr)
      return;
    ZoketFormField field, copy;
    if (ZoketFormFieldConstructFromJson(&field, &object, refusing) != nullptr) {
      if (ZoketFormFieldConstructCopy(&copy, &field) != nullptr) ZoketFormFieldDestruct(&copy);
      ZoketFormFieldDestruct(&field);
    }
    QelJsonDestruct(&object);
  });
  EXPECT_GT(runs, 4u);
}

}  // namespace

// Objects written with members as text: the bytes must be those of the tree
// with the member built in it, wherever the placement rules put the member.
#include "Json/QelJsonValue.h"
#include "Support/QelTestAllocators.h"
#include "ZoketClientPlugIn/ZoketScriptBridgeText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qel::test::CountingAllocator;
using qel::test::RefusingAllocator;

// As the tree's writer writes it: escapes where it makes them, UTF-8 as it is.
constexpr const char kTextTestList[] =
    "[{\"a\":\"quote \\\" back \\\\ tab \\t \\u0001\",\"b\":[1,2]},\"J\xC3\xBCrgen \xE2\x82\xAC\"]";

QelBool TextTestWriteList(const void* text, QelString* output) {
  return QelStringAppendCStr(output, static_cast<const char*>(text)) != nullptr;
}

QelBool TextTestRefuse(const void*, QelString*) { return false; }

std::string TextTestString(const QelString* text) { return std::string(QelStringCStr(text), text->length); }

// An object of `names` set in order, the member `text` holding the list.
void TextTestObject(QelJson* object, const std::vector<std::string>& names, const std::string& text, bool placeholder,
                    QelAllocator* allocator) {
  ASSERT_NE(nullptr, QelJsonConstructObject(object, allocator));
  for (const std::string& name : names) {
    if (name != text) {
      ASSERT_TRUE(QelJsonObjectSetString(object, name.c_str(), ("value of " + name).c_str()));
    } else if (placeholder) {
      ASSERT_TRUE(ZoketScriptBridgeSetTextPlaceholder(object, name.c_str()));
    } else {
      QelJson list;
      ASSERT_NE(nullptr, QelJsonConstruct(&list, kTextTestList, allocator));
      ASSERT_TRUE(QelJsonObjectSetTake(object, name.c_str(), &list));
      QelJsonDestruct(&list);
    }
  }
}

TEST(ZoketScriptBridgeText, TextMembersTakeTheirPlaceInTheTree) {
  struct Row {
    std::vector<std::string> names;
    std::string text;
  };
  std::vector<std::string> many;
  for (int i = 0; i < 40; ++i) many.push_back("member" + std::to_string(i));
  const Row rows[] = {
      {{"contacts"}, "contacts"},
      {{"callback", "ZoketUser", "searchText", "searchResult", "contacts", "numRecords"}, "contacts"},
      {{"roster", "retValue"}, "roster"},
      {{"retValue", "roster"}, "roster"},
      {many, "member0"},
      {many, "member17"},
      {many, "member39"},
  };
  for (const Row& row : rows) {
    CountingAllocator allocator;
    QelJson built, placed;
    TextTestObject(&built, row.names, row.text, false, allocator);
    TextTestObject(&placed, row.names, row.text, true, allocator);
    QelString expected, written;
    QelStringConstructCStr(&expected, "kept:", allocator);
    QelStringConstructCStr(&written, "kept:", allocator);
    ASSERT_TRUE(QelJsonSerialize(&built, &expected));
    const ZoketScriptBridgeTextMember member{row.text.c_str(), TextTestWriteList, kTextTestList};
    ASSERT_TRUE(ZoketScriptBridgeWriteObject(&placed, &member, 1, &written));
    EXPECT_EQ(TextTestString(&expected), TextTestString(&written)) << row.text << " of " << row.names.size();
    QelStringDestruct(&written);
    QelStringDestruct(&expected);
    QelJsonDestruct(&placed);
    QelJsonDestruct(&built);
  }
}

TEST(ZoketScriptBridgeText, AFailedWriteLeavesTheOutputAsItWas) {
  CountingAllocator allocator;
  QelJson placed;
  TextTestObject(&placed, {"first", "list", "last"}, "list", true, allocator);
  QelString output;
  QelStringConstructCStr(&output, "kept", allocator);
  const ZoketScriptBridgeTextMember refusing{"list", TextTestRefuse, nullptr};
  EXPECT_FALSE(ZoketScriptBridgeWriteObject(&placed, &refusing, 1, &output));
  EXPECT_EQ("kept", TextTestString(&output));
  QelStringDestruct(&output);

  // An output that cannot grow past its first block.
  RefusingAllocator small(RefusingAllocator::kNever, 32);
  QelStringConstructCStr(&output, "kept", small);
  const ZoketScriptBridgeTextMember list{"list", TextTestWriteList, kTextTestList};
  EXPECT_FALSE(ZoketScriptBridgeWriteObject(&placed, &list, 1, &output));
  EXPECT_EQ("kept", TextTestString(&output));
  QelStringDestruct(&output);
  QelJsonDestruct(&placed);
}

}  // namespace

// The generated-type runtime over the generator's test schema: what the
// conformance test cannot see in general (exact texts, choices, defaults,
// the vector family's rules, failure paths of construction and clones).
#include "Support/QelTestAllocators.h"
#include "Support/QelWrittenText.h"
#include "Xml/Tests/QelXsdGenTest.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using qel::test::CountingAllocator;
using qel::test::ForEachRefusal;
using qel::test::RefusingAllocator;
using qel::test::Written;

std::string Doc(const std::string& attributes, const std::string& content) {
  return "<doc xmlns=\"urn:xsdgen:test\" id=\"d\"" + attributes + "><title>T</title><head>1</head>" + content +
         "</doc>";
}

struct Fixture : ::testing::Test {
  CountingAllocator allocator;
  QelXsdGenTestDoc doc;
  QelXsdGenTestItem head;

  void SetUp() override {
    ASSERT_NE(QelXsdGenTestItemConstructWithText(&head, 1, allocator), nullptr);
    ASSERT_NE(QelXsdGenTestDocConstructWithTitleHeadIdCStr(&doc, "T", &head, "d", allocator), nullptr);
  }
  void TearDown() override {
    QelXsdGenTestDocDestruct(&doc);
    QelXsdGenTestItemDestruct(&head);
  }
  std::string Encoded(const QelXsdGenTestDoc* x, QelUint flags = 0) {
    return Written([&](QelString* o) { return QelXsdGenTestDocEncodeRoot(x, flags, o); }, allocator);
  }
  QelXsdGenTestDoc* Read(const std::string& text) {
    return QelXsdGenTestDocConstructFromXmlString(text.c_str(), 0, allocator);
  }
};

using QelXsdGen = Fixture;

TEST_F(QelXsdGen, RequiredMembersComeFromTheConstructorAndOptionalOnesStayAbsent) {
  EXPECT_EQ(Encoded(&doc), Doc("", ""));
  const QelXsdGenTestDocContent* content = QelXsdGenTestDocGetContent(&doc);
  EXPECT_EQ(QelXsdGenTestDocContentGetFlag(content), nullptr);
  EXPECT_EQ(QelXsdGenTestDocContentGetTags(content), nullptr);
  EXPECT_STREQ(QelStringCStr(QelXsdGenTestDocContentGetTitle(content)), "T");
  EXPECT_EQ(QelXsdGenTestDocAttributesGetColor(QelXsdGenTestDocGetAttributes(&doc)), nullptr);
  // After a setter with the empty text the member is present and empty.
  ASSERT_NE(QelXsdGenTestDocSetLocalCStr(&doc, ""), nullptr);
  EXPECT_EQ(QelXsdGenTestDocContentGetLocal(QelXsdGenTestDocGetContent(&doc))->length, 0u);
}

TEST_F(QelXsdGen, ChildrenDeclareOnlyANamespaceThatIsNotInForce) {
  ASSERT_NE(QelXsdGenTestDocSetForeignCStr(&doc, "f"), nullptr);
  ASSERT_NE(QelXsdGenTestDocSetLocalCStr(&doc, "l"), nullptr);
  EXPECT_EQ(Encoded(&doc), Doc("", "<local>l</local><foreign xmlns=\"urn:xsdgen:other\">f</foreign>"));
  EXPECT_EQ(
      Written([&](QelString* o) { return QelXsdGenTestDocSerializeElement(&doc, "urn:xsdgen:test", 0, o); }, allocator)
          .substr(0, 13),
      "<doc id=\"d\"><");
}

TEST_F(QelXsdGen, ShortNamesAreWrittenWhenTheFlagsAskAndReadEitherWay) {
  const std::string tag = "a";
  ASSERT_NE(QelXsdGenTestDocSetShoutCStr(&doc, "loud"), nullptr);
  QelVector_QelString tags;
  QelVector_QelStringConstructDefault(&tags, allocator);
  ASSERT_TRUE(QelVector_QelStringAppendCStr(&tags, "a", false));
  ASSERT_NE(QelXsdGenTestDocSetTags(&doc, &tags), nullptr);
  QelVector_QelStringDestruct(&tags);
  const std::string shortForm = Encoded(&doc, 1);
  EXPECT_EQ(shortForm,
            "<doc xmlns=\"urn:xsdgen:test\" id=\"d\"><t>T</t><head>1</head><g>a</g><shout>LOUD</shout></doc>");
  QelXsdGenTestDoc* read = Read(shortForm);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(Encoded(read), Doc(" color=\"green\"", "<tag>a</tag><shout>LOUD</shout>"));
  QelXsdGenTestDocDelete(read);
}

TEST_F(QelXsdGen, AttributeDefaultsArePresentInWhatIsRead) {
  QelXsdGenTestDoc* read = Read(Doc(" count=\"7\" extra=\"dropped\"", ""));
  ASSERT_NE(read, nullptr);
  const QelXsdGenTestDocAttributes* attributes = QelXsdGenTestDocGetAttributes(read);
  ASSERT_NE(QelXsdGenTestDocAttributesGetColor(attributes), nullptr);
  EXPECT_STREQ(QelXsdGenTestColorToCStr(QelXsdGenTestDocAttributesGetColor(attributes)), "green");
  EXPECT_EQ(*QelXsdGenTestDocAttributesGetCount(attributes), 7);
  EXPECT_EQ(QelXsdGenTestDocAttributesGetUnparsed(attributes), nullptr);
  EXPECT_EQ(Encoded(read), Doc(" color=\"green\" count=\"7\"", ""));
  QelXsdGenTestDocDelete(read);
}

// A value outside the table is never written, neither empty nor as any
// other name: the writer fails, as element, as attribute and inside a record.
TEST_F(QelXsdGen, EnumerationsOutsideTheirTableHaveNoName) {
  QelXsdGenTestColor color;
  QelXsdGenTestColorConstruct(&color);
  EXPECT_STREQ(QelXsdGenTestColorToCStr(&color), "ERROR!");
  QelString output;
  QelStringConstructDefault(&output, allocator);
  EXPECT_EQ(QelXsdGenTestColorAppendToString(&color, &output), nullptr);
  for (const QelXsdGenTestColor outside : {QelXsdGenTestColor{3}, QelXsdGenTestColor{15}, color}) {
    EXPECT_FALSE(QelXsdGenTestColorSerialize(&outside, "c", "", "", "", 0, &output));
    EXPECT_FALSE(QelXsdGenTestColorSerialize(&outside, "", "", "", "", 0, &output));
    QelXsdGenTestDoc hued;
    QelXsdGenTestDocConstructCopy(&hued, &doc);
    ASSERT_NE(QelXsdGenTestDocSetHue(&hued, outside), nullptr);
    EXPECT_FALSE(QelXsdGenTestDocEncodeRoot(&hued, 0, &output));
    QelXsdGenTestDocDestruct(&hued);
    QelXsdGenTestDoc colored;
    QelXsdGenTestDocConstructCopy(&colored, &doc);
    ASSERT_NE(QelXsdGenTestDocSetColor(&colored, outside), nullptr);
    EXPECT_FALSE(QelXsdGenTestDocEncodeRoot(&colored, 0, &output));
    QelXsdGenTestDocDestruct(&colored);
  }
  QelStringClear(&output);
  color = 2;
  EXPECT_EQ(QelXsdGenTestColorAppendToString(&color, &output), &output);
  EXPECT_STREQ(QelStringCStr(&output), "blue");
  QelStringDestruct(&output);
  // An unknown name leaves what create gave.
  QelXsdGenTestDoc* read = Read(Doc(" color=\"purple\"", "<color>Red</color>"));
  ASSERT_NE(read, nullptr);
  const QelXsdGenTestDocContent* content = QelXsdGenTestDocGetContent(read);
  EXPECT_STREQ(QelXsdGenTestColorToCStr(QelXsdGenTestDocContentGetHue(content)), "ERROR!");
  EXPECT_STREQ(QelXsdGenTestColorToCStr(QelXsdGenTestDocAttributesGetColor(QelXsdGenTestDocGetAttributes(read))),
               "ERROR!");
  QelXsdGenTestDocDelete(read);
}

TEST_F(QelXsdGen, RepeatedNumbersAreReadInOrderAndWrittenOneElementEach) {
  QelXsdGenTestDoc* read = Read(Doc("", "<ssrc>7</ssrc><ssrc>4294967295</ssrc><s>0</s>"));
  ASSERT_NE(read, nullptr);
  const QelVector_QelUint* ssrcs = QelXsdGenTestDocContentGetSsrcs(QelXsdGenTestDocGetContent(read));
  ASSERT_NE(ssrcs, nullptr);
  ASSERT_EQ(QelVector_QelUintSize(ssrcs), 3u);
  EXPECT_EQ(ssrcs->begin[0], 7u);
  EXPECT_EQ(ssrcs->begin[1], 4294967295u);
  EXPECT_EQ(ssrcs->begin[2], 0u);
  // The read attribute record starts with the color's default.
  const std::string green = " color=\"green\"";
  EXPECT_EQ(Encoded(read), Doc(green, "<ssrc>7</ssrc><ssrc>4294967295</ssrc><ssrc>0</ssrc>"));
  EXPECT_EQ(Encoded(read, 1), "<doc xmlns=\"urn:xsdgen:test\" id=\"d\"" + green +
                                  "><t>T</t><head>1</head><s>7</s><s>4294967295</s><s>0</s></doc>");
  // The setter copies the vector; a shared document keeps its own.
  QelXsdGenTestDoc copy;
  QelXsdGenTestDocConstructCopy(&copy, read);
  QelVector_QelUint numbers;
  QelVector_QelUintConstructDefault(&numbers, allocator);
  const QelUint five = 5;
  ASSERT_TRUE(QelVector_QelUintPushBack(&numbers, &five));
  const QelVector_QelUint* stored = QelXsdGenTestDocSetSsrcs(&copy, &numbers);
  ASSERT_NE(stored, nullptr);
  EXPECT_NE(stored->begin, numbers.begin);
  EXPECT_EQ(Encoded(&copy), Doc(green, "<ssrc>5</ssrc>"));
  EXPECT_EQ(QelVector_QelUintSize(QelXsdGenTestDocContentGetSsrcs(QelXsdGenTestDocGetContent(read))), 3u);
  QelVector_QelUintDestruct(&numbers);
  QelXsdGenTestDocDestruct(&copy);
  QelXsdGenTestDocDelete(read);
}

TEST(QelXsdGenEnumerations, ConstantsNameEachValue) {
  EXPECT_EQ(QEL_XSDGENTESTCOLOR_red, 0u);
  EXPECT_EQ(QEL_XSDGENTESTCOLOR_green, 1u);
  EXPECT_EQ(QEL_XSDGENTESTCOLOR_blue, 2u);
  const QelXsdGenTestColor blue = QEL_XSDGENTESTCOLOR_blue;
  EXPECT_STREQ(QelXsdGenTestColorToCStr(&blue), "blue");
}

TEST_F(QelXsdGen, AChoiceHoldsOneMemberUnderItsIndex) {
  QelXsdGenTestPick pick;
  ASSERT_NE(QelXsdGenTestPickConstruct(&pick, allocator), nullptr);
  EXPECT_EQ(QelXsdGenTestPickGetChoice(&pick), 0u);
  EXPECT_STREQ(QelXsdGenTestPickGetChoiceName(&pick), "Unknown enum");
  ASSERT_NE(QelXsdGenTestPickSetWordCStr(&pick, "w"), nullptr);
  EXPECT_EQ(QelXsdGenTestPickGetChoice(&pick), 2u);
  ASSERT_NE(QelXsdGenTestPickSetEntry(&pick, &head), nullptr);
  EXPECT_EQ(QelXsdGenTestPickGetChoice(&pick), 3u);
  EXPECT_STREQ(QelXsdGenTestPickGetChoiceName(&pick), "entry");
  EXPECT_EQ(QelXsdGenTestPickGetWord(&pick), nullptr);
  ASSERT_NE(QelXsdGenTestPickSetAmount(&pick, 9), nullptr);
  EXPECT_EQ(QelXsdGenTestPickGetChoice(&pick), 5u);
  QelXsdGenTestPick other;
  ASSERT_NE(QelXsdGenTestPickConstructWithWordCStr(&other, "x<", allocator), nullptr);
  QelVector_QelXsdGenTestPick picks;
  QelVector_QelXsdGenTestPickConstructN(&picks, 1, &pick, allocator);
  ASSERT_TRUE(QelVector_QelXsdGenTestPickPushBack(&picks, &other));
  ASSERT_NE(QelXsdGenTestDocSetPicks(&doc, &picks), nullptr);
  EXPECT_EQ(Encoded(&doc), Doc("", "<amount>9</amount><word>x&lt;</word>"));
  QelVector_QelXsdGenTestPickDestruct(&picks);
  QelXsdGenTestPickDestruct(&other);
  QelXsdGenTestPickDestruct(&pick);
}

TEST_F(QelXsdGen, MixedTextAndKeptChildrenAreReadApart) {
  QelXsdGenTestNote* note =
      QelXsdGenTestNoteConstructFromXmlString("<note xmlns=\"urn:xsdgen:test\">a<b>in</b>c</note>", 0, allocator);
  ASSERT_NE(note, nullptr);
  EXPECT_STREQ(QelStringCStr(QelXsdGenTestNoteGetText(note)), "ac");
  EXPECT_EQ(Written([&](QelString* o) { return QelXsdGenTestNoteEncodeRoot(note, 0, o); }, allocator),
            "<note xmlns=\"urn:xsdgen:test\">ac<b>in</b></note>");
  QelXsdGenTestNoteDelete(note);
}

TEST_F(QelXsdGen, TypeSettersMakeEachLevelUnique) {
  QelXsdGenTestDoc copy;
  QelXsdGenTestDocConstructCopy(&copy, &doc);
  ASSERT_NE(QelXsdGenTestDocSetTitleCStr(&copy, "changed"), nullptr);
  EXPECT_STREQ(QelStringCStr(QelXsdGenTestDocContentGetTitle(QelXsdGenTestDocGetContent(&doc))), "T");
  // The untouched attribute part stays shared.
  EXPECT_TRUE(
      QelXsdGenTestDocAttributesEqual(QelXsdGenTestDocGetAttributes(&doc), QelXsdGenTestDocGetAttributes(&copy)));
  EXPECT_FALSE(QelXsdGenTestDocContentEqual(QelXsdGenTestDocGetContent(&doc), QelXsdGenTestDocGetContent(&copy)));
  QelXsdGenTestDocDestruct(&copy);
}

TEST_F(QelXsdGen, HandlesWithoutARecordRefuseSettersAndCopies) {
  QelXsdGenTestDoc empty{};
  EXPECT_EQ(QelXsdGenTestDocSetIdCStr(&empty, "x"), nullptr);
  EXPECT_FALSE(QelXsdGenTestDocMakeUnique(&empty));
  QelXsdGenTestDoc clone;
  EXPECT_EQ(QelXsdGenTestDocClone(&clone, &empty), nullptr);
  EXPECT_EQ(QelXsdGenTestDocGetAllocator(&empty), nullptr);
  EXPECT_EQ(QelXsdGenTestDocGetContent(&empty), nullptr);
}

// A record and its count are one block, and so are a copy a setter makes
// while the record is shared; each block goes back with its last holder,
// whole, in either order of release.
TEST(QelXsdGenBlocks, EachRecordIsOneBlockThatItsLastHolderGivesBack) {
  for (const bool originalFirst : {true, false}) {
    SCOPED_TRACE(originalFirst);
    CountingAllocator allocator;
    QelXsdGenTestItem item;
    ASSERT_NE(QelXsdGenTestItemConstructWithText(&item, 3, allocator), nullptr);
    EXPECT_EQ(allocator.liveBlocks(), 2u);  // the item's record and its attribute part's
    QelXsdGenTestItem copy;
    QelXsdGenTestItemConstructCopy(&copy, &item);
    EXPECT_EQ(allocator.liveBlocks(), 2u);
    ASSERT_NE(QelXsdGenTestItemSetText(&copy, 4), nullptr);
    EXPECT_EQ(allocator.liveBlocks(), 3u);  // the copy's record; the part stays shared
    EXPECT_EQ(*QelXsdGenTestItemGetText(&item), 3);
    EXPECT_EQ(*QelXsdGenTestItemGetText(&copy), 4);
    QelXsdGenTestItemDestruct(originalFirst ? &item : &copy);
    EXPECT_EQ(allocator.liveBlocks(), 2u);
    QelXsdGenTestItemDestruct(originalFirst ? &copy : &item);
    EXPECT_EQ(allocator.liveBlocks(), 0u);
    EXPECT_EQ(allocator.liveBytes(), 0u);
  }
}

// Construct fails like ConstructDefault: nothing left, an empty handle.
TEST(QelXsdGenFailures, ConstructorsGiveBackWhatTheyTookAndLeaveAnEmptyHandle) {
  const std::size_t runs = ForEachRefusal([](RefusingAllocator& allocator) {
    for (auto construct : {QelXsdGenTestDocConstruct, QelXsdGenTestDocConstructDefault}) {
      QelXsdGenTestDoc doc;
      if (construct(&doc, allocator) == nullptr) {
        EXPECT_EQ(doc.ref, nullptr);
        EXPECT_EQ(doc.object, nullptr);
        EXPECT_EQ(QelXsdGenTestDocSetIdCStr(&doc, "x"), nullptr);
        continue;
      }
      QelXsdGenTestDocDestruct(&doc);
    }
  });
  EXPECT_GT(runs, 4u);
}

// Clones are made from the source elements' allocator: refuse each of its
// requests in turn once the source stands.
TEST(QelXsdGenFailures, AVectorCloneFailsWholeWhenOneElementCannotBeCloned) {
  for (std::size_t n = 1;; ++n) {
    RefusingAllocator allocator;
    QelXsdGenTestItem item;
    ASSERT_NE(QelXsdGenTestItemConstructWithText(&item, 3, allocator), nullptr);
    QelVector_QelXsdGenTestItem items;
    ASSERT_NE(QelVector_QelXsdGenTestItemConstructN(&items, 3, &item, allocator), nullptr);
    QelXsdGenTestItemDestruct(&item);
    allocator.RefuseRequest(n);
    QelVector_QelXsdGenTestItem clone;
    if (QelVector_QelXsdGenTestItemConstructClone(&clone, &items) != nullptr) {
      ASSERT_EQ(QelVector_QelXsdGenTestItemSize(&clone), 3u);
      for (QelSizeT i = 0; i < 3; ++i) {
        EXPECT_FALSE(
            QelXsdGenTestItemEqual(QelVector_QelXsdGenTestItemAt(&clone, i), QelVector_QelXsdGenTestItemAt(&items, i)));
      }
      QelVector_QelXsdGenTestItemDestruct(&clone);
    }
    QelVector_QelXsdGenTestItemDestruct(&items);
    allocator.ExpectNoLeaks();
    if (allocator.refused() == 0) break;
  }
}

TEST(QelXsdGenVectors, ErasureAnswersAsTheFamilyDoes) {
  CountingAllocator allocator;
  QelXsdGenTestItem item;
  ASSERT_NE(QelXsdGenTestItemConstruct(&item, allocator), nullptr);
  QelVector_QelXsdGenTestItem items;
  QelVector_QelXsdGenTestItemConstructDefault(&items, allocator);
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(QelVector_QelXsdGenTestItemPushBack(&items, &item));
  EXPECT_EQ(items.capacityEnd - items.begin, 8);  // 2, 4, 8
  QelXsdGenTestItem* last = QelVector_QelXsdGenTestItemEnd(&items);
  EXPECT_EQ(QelVector_QelXsdGenTestItemEraseRange(&items, items.begin + 1, last), last);
  EXPECT_EQ(QelVector_QelXsdGenTestItemSize(&items), 1u);
  EXPECT_EQ(QelVector_QelXsdGenTestItemEraseRange(&items, items.begin, items.begin), items.begin);
  EXPECT_EQ(QelVector_QelXsdGenTestItemErase(&items, items.begin), items.begin);
  EXPECT_EQ(QelVector_QelXsdGenTestItemSize(&items), 0u);
  EXPECT_TRUE(QelSharedPtr_QelXsdGenTestItemIsUnique(&item));
  QelVector_QelXsdGenTestItemDestruct(&items);
  QelXsdGenTestItemDestruct(&item);
}

}  // namespace

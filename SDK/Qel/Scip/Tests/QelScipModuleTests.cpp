// The session control binding's module start-up and its reply texts.
#include "Os/QelLog.h"
#include "Scip/QelScip.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(QelScipModule, StartsItsDependenciesOnceAndStopsThemWithTheLastUse) {
  ASSERT_TRUE(QelScipBindingInitialize());
  ASSERT_TRUE(QelScipBindingInitialize());
  QelScipBindingUninitialize();
  // The media-description binding is still started: its category is known.
  EXPECT_GE(QelVeruGetLogCategory(), 0);
  QelScipBindingUninitialize();
  ASSERT_TRUE(QelScipBindingInitialize());
  QelScipBindingUninitialize();
}

TEST(QelVeruModule, RegistersItsLogCategory) {
  ASSERT_TRUE(QelVeruBindingInitialize());
  const QelInt category = QelVeruGetLogCategory();
  ASSERT_GE(category, 0);
  EXPECT_EQ(QelLogCategoryFind("QelVeru"), category);
  QelVeruBindingUninitialize();
}

TEST(QelScipResultCodes, ListedCodesHaveTheirTextAndEveryOtherCodeTheFallback) {
  const struct {
    QelUint code;
    const char* text;
  } kCases[] = {
      {200, "OK"},
      {201, "Unknown error"},
      {299, "Unknown error"},
      {400, "Misc. Client Error"},
      {406, "Unknown error"},
      {409, "Unknown error"},
      {419, "Unknown error"},
      {420, "Capabilities not supported"},
      {421, "Update already in progress"},
      {469, "Unknown error"},
      {470, "Unknown package"},
      {471, "Package syntax error"},
      {472, "Unknown resource"},
      {473, "Unknown error"},
      {500, "Misc. server error"},
      {504, "No cryptographic support"},
      {505, "Unknown error"},
      {519, "Unknown error"},
      {520, "Busy"},
      {521, "Glare"},
      {522, "Unknown error"},
      {0, "Unknown error"},
      {199, "Unknown error"},
      {std::numeric_limits<QelUint>::max(), "Unknown error"},
  };
  for (const auto& c : kCases) EXPECT_STREQ(QelScipResultCodeGetText(c.code), c.text) << c.code;
  EXPECT_EQ(QelScipResultCodeGetText(404), QelScipResultCodeGetText(404));
}

// The reader's conversions: exact texts only, anything else keeps the value.
TEST(QelScipEnumerations, ConversionsMatchWholeTextsExactly) {
  const struct {
    const char* text;
    QelUint atomic;
    QelUint credentials;
  } kCases[] = {{"0", 0, 9}, {"3", 3, 9}, {"03", 9, 9}, {"accessToken", 9, 1}, {"refreshtoken", 9, 9}, {"", 9, 9}};
  qel::test::CountingAllocator allocator;
  for (const auto& c : kCases) {
    QelString text;
    QelStringConstructCStr(&text, c.text, allocator);
    QelScipCommandsAttrsAtomic atomic = 9;
    QelScipCredentialsType credentials = 9;
    QelScipCommandsAttrsAtomicConvXml2C(&atomic, &text);
    QelScipCredentialsTypeConvXml2C(&credentials, &text);
    EXPECT_EQ(atomic, c.atomic) << c.text;
    EXPECT_EQ(credentials, c.credentials) << c.text;
    QelStringDestruct(&text);
  }
}

}  // namespace

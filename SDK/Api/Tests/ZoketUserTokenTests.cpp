// Tenant tokens: Base64 of NUL-separated fields, read only within what they
// decode to.
#include "Api/ZoketUser.h"
#include "Support/QelTestAllocators.h"
#include "Utils/QelBase64.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string TokenTestEncode(const std::string& bytes, bool padded) {
  std::string text(QelBase64EncodedLength(bytes.size()) + 1, '\0');
  text.resize(QelBase64Encode(bytes.data(), bytes.size(), text.data(), false));
  if (!padded) text.erase(text.find_last_not_of('=') + 1);
  return text;
}

struct TokenTestCase {
  const char* name;
  std::string token;
  bool decodes;
  std::string userId;
  QelInt64 number;
};

TEST(ZoketUserTokenTest, DecodesOnlyWhatTheTokenHolds) {
  using namespace std::string_literals;
  const TokenTestCase cases[] = {
      {"padded",
       TokenTestEncode("x\0alice@example.com\0"
                       "42"s,
                       true),
       true, "alice@example.com", 42},
      // Lengths that end one and two bytes short of a whole group.
      {"unpadded by one",
       TokenTestEncode("x\0bob@b\0"
                       "7"s,
                       false),
       true, "bob@b", 7},
      {"unpadded by two",
       TokenTestEncode("xy\0bob@b\0"
                       "-12"s,
                       false),
       true, "bob@b", -12},
      {"fourth field ignored",
       TokenTestEncode("x\0u@d\0"
                       "5\0rest"s,
                       true),
       true, "u@d", 5},
      {"largest number",
       TokenTestEncode("x\0u@d\0"
                       "9223372036854775807"s,
                       true),
       true, "u@d", INT64_MAX},
      {"smallest number",
       TokenTestEncode("x\0u@d\0"
                       "-9223372036854775808"s,
                       true),
       true, "u@d", INT64_MIN},
      {"two fields", TokenTestEncode("x\0alice@example.com"s, false), false, "", 0},
      {"one field", TokenTestEncode("alice@example.com", false), false, "", 0},
      {"empty third field", TokenTestEncode("x\0u@d\0"s, true), false, "", 0},
      {"empty user id",
       TokenTestEncode("x\0\0"
                       "1"s,
                       true),
       false, "", 0},
      {"number with letters",
       TokenTestEncode("x\0u@d\0"
                       "12ab"s,
                       true),
       false, "", 0},
      {"number too large",
       TokenTestEncode("x\0u@d\0"
                       "9223372036854775808"s,
                       true),
       false, "", 0},
      {"not Base64", "@@@@", false, "", 0},
      {"one character past a group",
       "QUJD"
       "Q",
       false, "", 0},
      {"empty", "", false, "", 0},
  };
  qel::test::CountingAllocator allocator;
  for (const TokenTestCase& test : cases) {
    SCOPED_TRACE(test.name);
    QelString id;
    QelStringConstructCStr(&id, "before", allocator);
    QelInt64 number = -1;
    EXPECT_EQ(ZoketUserDecodeToken(test.token.c_str(), &number, &id, allocator), test.decodes);
    EXPECT_EQ(QelStringCStr(&id), test.decodes ? test.userId : std::string("before"));
    EXPECT_EQ(number, test.decodes ? test.number : -1);
    QelStringDestruct(&id);
  }
}

TEST(ZoketUserTokenTest, NullArgumentsAreRefused) {
  qel::test::CountingAllocator allocator;
  QelString id;
  QelStringConstructDefault(&id, allocator);
  QelInt64 number = 0;
  EXPECT_FALSE(ZoketUserDecodeToken(nullptr, &number, &id, allocator));
  EXPECT_FALSE(ZoketUserDecodeToken("eAB1QGQANQ==", nullptr, &id, allocator));
  QelStringDestruct(&id);
}

}  // namespace

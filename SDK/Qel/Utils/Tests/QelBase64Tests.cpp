#include "Support/QelTestAllocators.h"
#include "Utils/QelBase64.h"
#include "Utils/QelHex.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using qel::test::CountingAllocator;
using qel::test::ForEachRefusal;
using qel::test::RefusingAllocator;

std::string Encode(const std::string& bytes, bool urlSafe) {
  std::string text(QelBase64EncodedLength(bytes.size()) + 1, '?');
  const QelSizeT length = QelBase64Encode(bytes.data(), bytes.size(), text.data(), urlSafe);
  EXPECT_EQ(text[length], '\0');
  text.resize(length);
  return text;
}

// Decodes into a buffer of exactly 3 * (length / 4) bytes, so that the
// sanitizers catch any write beyond it.
bool Decode(const std::string& text, std::string* bytes) {
  std::vector<char> buffer(text.size() / 4 * 3);
  QelSizeT length = 99;
  if (!QelBase64Decode(text.c_str(), buffer.data(), &length)) return false;
  bytes->assign(buffer.data(), length);
  return true;
}

std::string Str(const QelString& s) { return std::string(QelStringCStr(&s), s.length); }

TEST(QelBase64, Rfc4648VectorsEncodeAndDecodeBack) {
  const struct {
    const char* bytes;
    const char* text;
  } vectors[] = {{"", ""},
                 {"f", "Zg=="},
                 {"fo", "Zm8="},
                 {"foo", "Zm9v"},
                 {"foob", "Zm9vYg=="},
                 {"fooba", "Zm9vYmE="},
                 {"foobar", "Zm9vYmFy"}};
  for (const auto& v : vectors) {
    EXPECT_EQ(Encode(v.bytes, false), v.text);
    std::string decoded;
    ASSERT_TRUE(Decode(v.text, &decoded)) << v.text;
    EXPECT_EQ(decoded, v.bytes);
  }
}

TEST(QelBase64, TheTwoAlphabetsDifferInTheirLastDigits) {
  const std::string bytes = "\xFB\xFF";
  EXPECT_EQ(Encode(bytes, false), "+/8=");
  EXPECT_EQ(Encode(bytes, true), "-_8=");
  std::string decoded;
  EXPECT_TRUE(Decode("+/8=", &decoded));
  EXPECT_EQ(decoded, bytes);
  EXPECT_FALSE(Decode("-_8=", &decoded));  // only the standard alphabet decodes
}

TEST(QelBase64, MalformedTextIsRejected) {
  const char* rejects[] = {
      "Zm9v YmFy",   // a space
      "Zm9v\nYmFy",  // a line break
      "Zm9",         // an incomplete group
      "Z===",        // "=" in second place
      "Zm=v",        // "=" in third place, a digit in fourth
      "Zg==Zm9v",    // a padded group followed by another
      "Zm8=Zm9v",   "====", "Zm9vYmFy=",
  };
  for (const char* text : rejects) {
    std::string decoded;
    EXPECT_FALSE(Decode(text, &decoded)) << text;
  }
}

TEST(QelBase64, DecodeCharClassifiesEveryByte) {
  QelUint8 value = 0;
  EXPECT_EQ(QelBase64DecodeChar('A', &value), QEL_BASE64_DIGIT);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(QelBase64DecodeChar('/', &value), QEL_BASE64_DIGIT);
  EXPECT_EQ(value, 63);
  EXPECT_EQ(QelBase64DecodeChar('=', &value), QEL_BASE64_PAD);
  EXPECT_EQ(value, 254);
  for (char c : {'-', '_', ' ', '\n', '\0'}) {
    EXPECT_EQ(QelBase64DecodeChar(c, &value), QEL_BASE64_INVALID);
    EXPECT_EQ(value, 255);
  }
}

TEST(QelBase64, RandomBytesSurviveARoundTrip) {
  std::mt19937 random(11);
  for (int round = 0; round < 500; ++round) {
    std::string bytes(random() % 40, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    std::string decoded;
    ASSERT_TRUE(Decode(Encode(bytes, false), &decoded));
    EXPECT_EQ(decoded, bytes);
  }
}

TEST(QelBase64, AppendingKeepsTheTextBeforeIt) {
  CountingAllocator allocator;
  QelString s;
  QelStringConstructCStr(&s, "data:", allocator);
  ASSERT_TRUE(QelBase64EncodeAppend("foob", 4, &s, false));
  EXPECT_EQ(Str(s), "data:Zm9vYg==");
  ASSERT_TRUE(QelBase64DecodeAppend("Zm9v", 4, &s));
  EXPECT_EQ(Str(s), "data:Zm9vYg==foo");
  ASSERT_TRUE(QelHexEncodeAppend("\x00\xAB", 2, &s, true));
  EXPECT_EQ(Str(s), std::string("data:Zm9vYg==foo00ab"));
  QelStringDestruct(&s);
}

TEST(QelBase64, DecodeAppendDecodesExactlyTheGivenLength) {
  CountingAllocator allocator;
  QelString s;
  QelStringConstructDefault(&s, allocator);
  // The text goes on behind the given length; only the first group counts.
  ASSERT_TRUE(QelBase64DecodeAppend("Zm9vYmFy", 4, &s));
  EXPECT_EQ(Str(s), "foo");
  EXPECT_EQ(s.capacity, 3u);
  // A length inside a group is an incomplete group, whatever follows.
  EXPECT_FALSE(QelBase64DecodeAppend("Zm9vYmFy", 6, &s));
  EXPECT_EQ(Str(s), "foo");
  ASSERT_TRUE(QelBase64DecodeAppend("Zm9vYmFy", 0, &s));
  EXPECT_EQ(Str(s), "foo");
  QelStringDestruct(&s);
}

TEST(QelBase64, AFailedDecodeAppendLeavesTheString) {
  CountingAllocator allocator;
  QelString s;
  QelStringConstructCStr(&s, "keep", allocator);
  QelStringReserve(&s, 64);
  EXPECT_FALSE(QelBase64DecodeAppend("Zm9vYm=y", 8, &s));
  EXPECT_EQ(Str(s), "keep");
  EXPECT_EQ(QelStringCStr(&s)[4], '\0');
  QelStringDestruct(&s);
}

TEST(QelBase64, AppendsThatCannotGrowLeaveTheString) {
  ForEachRefusal([](RefusingAllocator& allocator) {
    QelString s;
    QelStringConstructDefault(&s, allocator);
    const bool encoded = QelBase64EncodeAppend("foobar", 6, &s, false);
    EXPECT_EQ(Str(s), encoded ? "Zm9vYmFy" : "");
    const bool decoded = QelBase64DecodeAppend("Zm9vYmFy", 8, &s);
    const bool hex = QelHexEncodeAppend("\x01", 1, &s, false);
    std::string expected = encoded ? "Zm9vYmFy" : "";
    if (decoded) expected += "foobar";
    if (hex) expected += "01";
    EXPECT_EQ(Str(s), expected);
    QelStringDestruct(&s);
  });
}

TEST(QelHex, BytesInUpperAndLowerCase) {
  char text[7] = "??????";
  QelHexEncode("\x00\xAB\xFF", 3, text, false);
  EXPECT_STREQ(text, "00ABFF");
  QelHexEncode("\x00\xAB\xFF", 3, text, true);
  EXPECT_STREQ(text, "00abff");
  QelHexEncode("", 0, text, true);
  EXPECT_STREQ(text, "");
}

}  // namespace

// How handlers read their arguments.
#include "Os/QelMallocAllocator.h"
#include "Os/Tests/QelOsTestRuntime.h"
#include "ZoketClientPlugIn/ZoketScriptBridgeArguments.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class ZoketScriptBridgeArguments : public qel::test::OsRuntimeTest {
 protected:
  // The request api/X?v=<value>, the value written as a page would.
  void Read(const std::string& value) {
    if (parsed_) QelUriDestruct(&request_);
    parsed_ = QelUriConstructCStr(&request_, ("http://localhost/api/X?v=" + value).c_str(), QelAllocatorGetDefault()) !=
              nullptr;
    ASSERT_TRUE(parsed_);
  }
  void TearDown() override {
    if (parsed_) QelUriDestruct(&request_);
    OsRuntimeTest::TearDown();
  }

  QelUri request_;
  bool parsed_ = false;
};

TEST_F(ZoketScriptBridgeArguments, IntegersFollowOneRule) {
  struct Case {
    const char* text;
    QelUint asUint;
    QelInt asInt;
    QelInt64 asInt64;
  };
  const Case cases[] = {
      {"17", 17, 17, 17},
      {"+17", 17, 17, 17},
      {"%20%2017x", 17, 17, 17},  // leading blanks, then digits up to the first other character
      {"abc", 0, 0, 0},
      {"", 0, 0, 0},
      {"-1", 4294967295u, -1, -1},
      {"4294967295", 4294967295u, 2147483647, 4294967295},
      {"4294967296", 4294967295u, 2147483647, 4294967296},
      {"-2147483648", 2147483648u, -2147483647 - 1, -2147483648},
      {"-2147483649", 2147483647u, -2147483647 - 1, -2147483649},
      {"99999999999999999999", 4294967295u, 2147483647, INT64_MAX},
      {"-99999999999999999999", 4294967295u, -2147483647 - 1, INT64_MIN},
      {"12.9", 12, 12, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Read(c.text);
    EXPECT_EQ(ZoketScriptBridgeArgumentUint(&request_, "v"), c.asUint);
    EXPECT_EQ(ZoketScriptBridgeArgumentInt(&request_, "v"), c.asInt);
    EXPECT_EQ(ZoketScriptBridgeArgumentInt64(&request_, "v"), c.asInt64);
  }
  EXPECT_EQ(ZoketScriptBridgeArgumentUint(&request_, "absent"), 0u);
  EXPECT_EQ(ZoketScriptBridgeArgumentInt64(&request_, "absent"), 0);
}

TEST_F(ZoketScriptBridgeArguments, OnlyTheExactTextTrueIsTrue) {
  const std::pair<const char*, bool> cases[] = {{"true", true}, {"TRUE", false}, {"True", false},
                                                {"1", false},   {"", false},     {"true%20", false}};
  for (const auto& [text, expected] : cases) {
    Read(text);
    EXPECT_EQ(ZoketScriptBridgeArgumentBool(&request_, "v"), expected) << text;
  }
  EXPECT_FALSE(ZoketScriptBridgeArgumentBool(&request_, "absent"));
}

TEST_F(ZoketScriptBridgeArguments, TextsArriveDecoded) {
  const std::pair<const char*, const char*> cases[] = {
      {"a%26b", "a&b"}, {"a+b", "a b"}, {"a=b", "a=b"}, {"caf%C3%A9", "caf\xC3\xA9"}, {"", ""}};
  for (const auto& [text, expected] : cases) {
    Read(text);
    EXPECT_STREQ(ZoketScriptBridgeArgumentString(&request_, "v"), expected) << text;
  }
  // A raw ";" ends the value; the first of two parameters counts.
  Read("one;two&v=three");
  EXPECT_STREQ(ZoketScriptBridgeArgumentString(&request_, "v"), "one");
  EXPECT_STREQ(ZoketScriptBridgeArgumentString(&request_, "absent"), "");
  EXPECT_STREQ(ZoketScriptBridgeArgumentString(&request_, "V"), "");
}

}  // namespace

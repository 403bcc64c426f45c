// The request text at the boundary: bounds checked before anything is
// allocated, and NUL bytes where C texts would cut names short.
#include "Os/Tests/QelOsTestRuntime.h"
#include "Support/QelTestAllocators.h"
#include "ZoketClientPlugIn/Tests/ZoketBridgeTestSupport.h"
#include "ZoketClientPlugIn/ZoketScriptBridgeRequest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qel::test::CountingAllocator;
using qel::test::RecordingConsumer;

std::string Repeated(const std::string& piece, std::size_t times) {
  std::string text;
  text.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

class ZoketScriptBridgeRequestTest : public qel::test::ClientLibraryTest {
 protected:
  void TearDown() override {
    ZoketScriptBridgeSetRequestLimits(0, 0);
    ClientLibraryTest::TearDown();
  }

  // Whether the text parses; a refusal logs one warning, and one found on
  // the text itself allocates nothing. Every block comes back.
  bool Parses(const std::string& text, bool refusalAllocates = false) {
    CountingAllocator allocator;
    RecordingConsumer log("all");
    QelUri request;
    const bool parsed = ZoketScriptBridgeParseRequest(&request, text.data(), text.size(), allocator);
    // The library's network and timer threads log on their own.
    std::vector<qel::test::SeenRecord> ours;
    for (const qel::test::SeenRecord& record : log.records())
      if (QelThreadIdIsCurrent(record.threadId)) ours.push_back(record);
    if (parsed) {
      QelUriDestruct(&request);
      EXPECT_TRUE(ours.empty());
    } else {
      if (!refusalAllocates) {
        EXPECT_EQ(allocator.allocations(), 0u) << "allocated for a refused request";
      }
      EXPECT_EQ(ours.size(), 1u);
      for (const qel::test::SeenRecord& record : ours) {
        EXPECT_EQ(record.category, "ZoketScriptBridge");
        EXPECT_EQ(record.level, QEL_LOGLEVEL_Warning);
      }
    }
    allocator.ExpectNoLeaks();
    return parsed;
  }
};

TEST_F(ZoketScriptBridgeRequestTest, TheDefaultsAreSettings) {
  EXPECT_EQ(ZoketScriptBridgeGetRequestByteLimit(), 1u << 20);
  EXPECT_EQ(ZoketScriptBridgeGetRequestParameterLimit(), 256u);
  ZoketScriptBridgeSetRequestLimits(100, 5);
  EXPECT_EQ(ZoketScriptBridgeGetRequestByteLimit(), 100u);
  EXPECT_EQ(ZoketScriptBridgeGetRequestParameterLimit(), 5u);
  ZoketScriptBridgeSetRequestLimits(0, 0);
  EXPECT_EQ(ZoketScriptBridgeGetRequestByteLimit(), 1u << 20);
  EXPECT_EQ(ZoketScriptBridgeGetRequestParameterLimit(), 256u);
}

// The texts of a hostile page, each just over one of the default limits,
// and their neighbours just within.
TEST_F(ZoketScriptBridgeRequestTest, RequestsOverTheDefaultLimitsAreRefusedWithoutMemory) {
  const std::string method = "api/GetVersion";
  struct Case {
    std::string text;
    bool parses;
  };
  const Case cases[] = {
      {method + "?x=" + std::string((1 << 20) - method.size() - 3, 'a'), true},
      {method + "?x=" + std::string((1 << 20) - method.size() - 2, 'a'), false},
      {Repeated("x/", 16 << 20 >> 1), false},
      {Repeated("a=1&", 4 << 20 >> 2), false},
      {"api/GetVersion?" + Repeated("a=1&", 254), true},  // 2 segments and 254 parameters
      {"api/GetVersion?" + Repeated("a=1&", 255), false},
      {Repeated("x/", 256), true},
      {Repeated("x/", 257), false},
      {"api;a;b;c/GetVersion&d?" + Repeated("&;a", 250), true},  // segment parameters count too
      {"api;a;b;c/GetVersion&d?" + Repeated("&;a", 251), false},
      {"api/GetVersion#" + Repeated("a&", 1000), true},  // the fragment is not read
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40) + "... (" + std::to_string(c.text.size()) + " bytes)");
    EXPECT_EQ(Parses(c.text), c.parses);
  }
}

TEST_F(ZoketScriptBridgeRequestTest, TheLimitsAreSettings) {
  ZoketScriptBridgeSetRequestLimits(22, 3);
  EXPECT_TRUE(Parses("api/GetVersion?a=1"));
  EXPECT_FALSE(Parses("api/GetVersion?a=1&b"));
  EXPECT_TRUE(Parses("api/GetVersion?a=12345"));
  EXPECT_FALSE(Parses("api/GetVersion?a=123456"));
  EXPECT_TRUE(ZoketScriptBridgeRequestLengthAcceptable(22));
  RecordingConsumer log("all");
  EXPECT_FALSE(ZoketScriptBridgeRequestLengthAcceptable(23));
  EXPECT_EQ(log.records().size(), 1u);
}

// A NUL makes a request malformed where it would cut a name or an object id
// short; in other values it stays.
TEST_F(ZoketScriptBridgeRequestTest, NulBytesInNamesAndObjectIdsMakeARequestMalformed) {
  struct Case {
    std::string text;
    bool parses;
  };
  const Case cases[] = {
      {"api/GetVersion", true},
      {"api/GetVersion%00junk", false},
      {"api/%00GetVersion", false},
      {"api/GetVersion/%00", true},  // only the method segment is read
      {"a%00pi/GetVersion", true},   // the first segment is not read
      {"api/ZoketDeviceDestruct?device%00=1", false},
      {"api/ZoketDeviceDestruct?%00=1", false},
      {"api/ZoketDeviceDestruct?x=1&device%00", false},
      {"api/ZoketDeviceDestruct?device=1%00junk", false},
      {"api/ZoketConnectorConnect?c=%00", false},
      {"api/ZoketRoomDestruct?obj=7%00", false},
      {"api/ZoketEndpointRemoveRenderer?e=1&localRenderer=2%00", false},
      {"api/ZoketConnectorConnect?c=17&host=a%00b", true},  // a value that names no object
      {"api/ZoketRoomSendMessage?r=1&message=%00", true},
      {"api/GetVersion#%00", true},
      {std::string("api/GetVersion\0junk", 19), false},  // a raw NUL would end the text early
      {std::string("api/GetVersion?a=\0", 18), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A NUL that decoding makes is seen only once the text is parsed.
    const bool decoded = c.text.find('\0') == std::string::npos;
    EXPECT_EQ(Parses(c.text, decoded), c.parses);
  }
}

}  // namespace

// The debug log service through an endpoint's debug switch, asked by curl:
// the record pages, JSONP, a refused callback name, loopback only.
#include "Api/Private/ZoketEndpointImpl.h"
#include "Api/ZoketApi.h"
#include "Json/QelJsonValue.h"
#include "Os/QelLog.h"
#include "Os/QelMallocAllocator.h"
#include "Support/QelLoopbackPeers.h"
#include "Support/QelRequirePeer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

constexpr const char* kDebugTestCurl = "/usr/bin/curl";

class ZoketDebugLogServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QEL_REQUIRE_PEER(kDebugTestCurl);
    // The endpoint's blocks come from the default allocator, which stops
    // with the library.
    ASSERT_TRUE(ZoketClientInitialize());
    library = true;
    ASSERT_NE(ZoketEndpointConstruct(&endpoint, nullptr, ZOKET_LOCALRENDERERVIEWSTYLE_Default, 0, nullptr, nullptr,
                                     nullptr, QelAllocatorGetDefault()),
              nullptr);
    made = true;
    port = qel::test::FreePort();
    ASSERT_TRUE(ZoketEndpointEnableDebug(endpoint.object, static_cast<QelUint16>(port), "no such filter [["));
    ASSERT_TRUE(qel::test::WaitForPort(port));
  }
  void TearDown() override {
    if (made) ZoketEndpointDestruct(&endpoint);
    if (library) ZoketClientUninitialize();
  }
  // curl's status line, content type and body for a path and query.
  std::string Curl(const std::string& target, const std::string& host = "127.0.0.1") {
    const std::string command = std::string(kDebugTestCurl) +
                                " -s --max-time 10 -w '\\n%{http_code} %{content_type}' 'http://" + host + ":" +
                                std::to_string(port) + target + "'";
    FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    char buffer[4096];
    for (size_t n; pipe != nullptr && (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    if (pipe != nullptr) pclose(pipe);
    return output;
  }
  // Splits curl's output into body and "status type".
  static std::pair<std::string, std::string> Split(const std::string& output) {
    const auto cut = output.rfind('\n');
    return {output.substr(0, cut), output.substr(cut + 1)};
  }

  ZoketEndpoint endpoint{};
  bool made = false;
  bool library = false;
  unsigned port = 0;
};

TEST_F(ZoketDebugLogServiceTest, PagesOfRecordsFollowOneAnother) {
  EXPECT_TRUE(ZoketEndpointIsDebugEnabled(endpoint.object));
  const QelInt category = ZoketClientGetLogCategory();
  // The refused filter fell back to warning: the INFO record is not kept.
  QEL_LOG(QEL_LOGLEVEL_Info, category, "debug service test: info");
  for (int i = 0; i < 12; ++i) QEL_LOG(QEL_LOGLEVEL_Warning, category, "debug service test: %d", i);
  auto [body, head] = Split(Curl("/logRecords"));
  EXPECT_EQ(head, "200 application/json");
  QelJson reply;
  ASSERT_NE(QelJsonConstruct(&reply, body.c_str(), QelAllocatorGetDefault()), nullptr) << body;
  EXPECT_EQ(QelJsonGetInt64(QelJsonObjectGet(&reply, "index")), 0);
  const QelJson* records = QelJsonObjectGet(&reply, "records");
  ASSERT_NE(records, nullptr);
  EXPECT_GE(QelJsonArrayGetSize(records), 12u);
  EXPECT_EQ(body.find("debug service test: info"), std::string::npos);
  const QelInt64 next = QelJsonGetInt64(QelJsonObjectGet(&reply, "nextIndex"));
  EXPECT_EQ(static_cast<QelSizeT>(next), QelJsonArrayGetSize(records));
  QelJsonDestruct(&reply);

  auto [limited, limitedHead] = Split(Curl("/LOGRECORDS?maxRecords=10&notInBodyFilter=zzz&callback=window.show_1$"));
  EXPECT_EQ(limitedHead, "200 text/javascript");
  ASSERT_EQ(limited.rfind("window.show_1$(", 0), 0u) << limited;
  ASSERT_EQ(limited.back(), ')');
  QelJson page;
  const std::string json = limited.substr(15, limited.size() - 16);
  ASSERT_NE(QelJsonConstruct(&page, json.c_str(), QelAllocatorGetDefault()), nullptr);
  EXPECT_EQ(QelJsonArrayGetSize(QelJsonObjectGet(&page, "records")), 10u);
  EXPECT_STREQ(QelStringCStr(QelJsonGetString(QelJsonObjectGet(&page, "maxRecords"))), "10");
  EXPECT_STREQ(QelStringCStr(QelJsonGetString(QelJsonObjectGet(&page, "notInBodyFilter"))), "zzz");
  EXPECT_EQ(QelJsonObjectGet(&page, "bodyFilter"), nullptr);
  QelJsonDestruct(&page);
}

// The fault: the callback was echoed unchanged into script. Only names pass.
TEST_F(ZoketDebugLogServiceTest, ACallbackThatIsNotANameIsRefused) {
  for (const char* callback : {"alert(1)//", "x%3Cscript%3E", "a%20b", "f%0A"}) {
    SCOPED_TRACE(callback);
    auto [body, head] = Split(Curl(std::string("/logRecords?callback=") + callback));
    EXPECT_EQ(head.substr(0, 3), "400");
    EXPECT_EQ(body.find("alert"), std::string::npos);
  }
  EXPECT_TRUE(ZoketDebugLogServiceIsCallbackName("jQuery_12.cb$"));
  EXPECT_FALSE(ZoketDebugLogServiceIsCallbackName(""));
}

TEST_F(ZoketDebugLogServiceTest, OtherPathsAreLeftToTheServerAndDisablingStopsTheService) {
  auto [body, head] = Split(Curl("/other"));
  EXPECT_NE(head.substr(0, 3), "200");
  ZoketEndpointDisableDebug(endpoint.object);
  ZoketEndpointDisableDebug(endpoint.object);
  EXPECT_FALSE(ZoketEndpointIsDebugEnabled(endpoint.object));
  EXPECT_FALSE(ZoketEndpointSetDebugFilter(endpoint.object, "info"));
  EXPECT_EQ(Split(Curl("/logRecords")).second.substr(0, 3), "000");
}

}  // namespace
